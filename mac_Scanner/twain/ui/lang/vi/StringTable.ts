<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi_VN">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Trợ giúp</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Giới thiệu</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Cổng</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Xem trước</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Quét</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Đóng</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Công cụ cắt</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Công cụ bàn tay</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Phóng to</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Thu nhỏ</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Xóa xem trước</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Đơn vị</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Inch</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Milimét</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Điểm ảnh</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>R</translation>
    </message>
    <message>
        <source>H</source>
        <translation>C</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Kích thước</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Cài đặt cơ bản</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Cài đặt nâng cao</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Điều chỉnh ảnh</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Quét từ</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Mặt kính</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Khay nạp tài liệu tự động</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Khay nạp tài liệu tự động (hai mặt tự động)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Chế độ màu</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Đen trắng</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Thang độ xám</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Màu (24 bit)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Độ phân giải</translation>
    </message>
    <message>
        <source>ResolutionUnit</source>
        <translation>dpi</translation>
    </message>
    <message>
        <source>75 Resolution</source>
        <translation>75 dpi</translation>
    </message>
    <message>
        <source>150 Resolution</source>
        <translation>150 dpi</translation>
    </message>
    <message>
        <source>300 Resolution</source>
        <translation>300 dpi</translation>
    </message>
    <message>
        <source>600 Resolution</source>
        <translation>600 dpi</translation>
    </message>
    <message>
        <source>1200 Resolution</source>
        <translation>1200 dpi</translation>
    </message>
    <message>
        <source>Scan Size</source>
        <translation>Kích thước quét</translation>
    </message>
    <message>
        <source>A4 Size</source>
        <translation>A4</translation>
    </message>
    <message>
        <source>A5 Size</source>
        <translation>A5</translation>
    </message>
    <message>
        <source>A6 Size</source>
        <translation>A6</translation>
    </message>
    <message>
        <source>A5 Landscape Size</source>
        <translation>A5 ngang</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Toàn bộ kích thước</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Danh thiếp</translation>
    </message>
    <message>
        <source>Legal Size</source>
        <translation>Legal</translation>
    </message>
    <message>
        <source>Folio Size</source>
        <translation>Folio</translation>
    </message>
    <message>
        <source>Custom Size</source>
        <translation>Tùy chỉnh</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Đặt lại</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Cài đặt nhanh</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Tất cả mặc định</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Không tên</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Chi tiết</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Lưu</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Xóa</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>Đã đạt số lượng cài đặt nhanh tối đa. Hãy xóa một cài đặt trước khi lưu cài đặt khác.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Đã có cài đặt nhanh trùng tên. Thay thế cài đặt đó?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Vui lòng nhập tên cho cài đặt nhanh.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Nhập tên cho cài đặt nhanh:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>Không tìm thấy máy quét. Hãy kiểm tra máy đã bật và đã kết nối.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Xử lý ảnh</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Khử lưới in</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Bật</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Tắt</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Sửa phai màu</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Không</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Thấp</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Trung bình</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Cao</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Xoay</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Không xoay</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° theo chiều kim đồng hồ</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° ngược chiều kim đồng hồ</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Độ sáng/Độ tương phản</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Gamma/Ngưỡng</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Biểu đồ tần suất</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Đường cong tông màu</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Kênh màu</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Đỏ</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Xanh lục</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Xanh lam</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Độ sáng</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Độ tương phản</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Mặc định</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Ngưỡng</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Trung bình</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Độ lệch chuẩn</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Trung vị</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Số điểm ảnh</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Chọn đường cong tông màu</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Không</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Dư sáng</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Thiếu sáng</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Tương phản cao</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Âm bản</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Lấp lỗ</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Mở rộng</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Thu gọn</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Cài đặt khác</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Loại ảnh</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Phiên bản:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Bản quyền © Varnix Co., Ltd. Bảo lưu mọi quyền.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Tiến trình quét</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Đang quét</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Hủy</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Thông báo</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Xóa ảnh xem trước?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Không đủ bộ nhớ hoặc dung lượng đĩa để hoàn tất quá trình quét.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>Ảnh quá lớn. Hãy chọn vùng quét nhỏ hơn hoặc độ phân giải thấp hơn.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>Giá trị nằm ngoài phạm vi.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Vui lòng nhập giá trị.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Quét thẻ căn cước</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Trang lên/xuống</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Nửa trang trái/phải</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Nửa trang lên/xuống</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>Cạnh dài A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Tự động cắt</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Tự động chỉnh nghiêng</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Trên</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Dưới</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Trái</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Phải</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Quét cạnh nhau</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Trợ lý quét</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Kiểu kết nối</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Văn bản</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Ảnh</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Văn bản và ảnh</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Tối ưu nhiễu</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Làm trắng mép</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>Cổng USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Kết nối máy quét</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Khay nạp tài liệu tự động (hai mặt thủ công)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Nguồn tự động</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Màu tự động</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 dài</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 dài</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 dài</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter dài</translation>
    </message>
    <message>
        <source>B4</source>
        <translation>B4</translation>
    </message>
    <message>
        <source>11x17</source>
        <translation>11x17</translation>
    </message>
    <message>
        <source>8K</source>
        <translation>8K</translation>
    </message>
    <message>
        <source>16K</source>
        <translation>16K</translation>
    </message>
    <message>
        <source>16K Long</source>
        <translation>16K dài</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement dài</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 dài</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive dài</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Kích thước khay nạp tự động</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Đã xảy ra lỗi nội bộ.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>Máy quét đang khởi động. Vui lòng chờ rồi thử lại.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>Máy quét đang được sử dụng. Vui lòng thử lại sau.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>Không thể mở máy quét.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Kẹt giấy. Hãy lấy giấy bị kẹt ra rồi thử lại.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>Không có giấy trong khay nạp tài liệu.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>Kết nối mạng bị gián đoạn.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>Kết nối USB bị gián đoạn.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>Máy quét không phản hồi kịp thời.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>Không thể truy cập máy quét.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Đã xảy ra lỗi trình điều khiển.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>Đã bắt đầu quét từ bảng điều khiển của máy quét.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>Nắp khay nạp đang mở. Hãy đóng lại rồi thử lại.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>Khay nạp tài liệu chưa được kết nối.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>Không thể kết nối máy quét qua mạng. Hãy kiểm tra kết nối mạng.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>Đã hủy quét trên máy quét.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>Máy quét không hỗ trợ khổ giấy này.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>Nắp máy quét đang mở. Hãy đóng lại rồi thử lại.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>Máy quét không có khay nạp tài liệu.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>Máy quét chưa sẵn sàng.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>Tính năng quét đã bị tắt trên máy quét.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Khay nạp không kéo được giấy. Hãy nạp lại giấy rồi thử lại.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Trang</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Kích thước ảnh</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Vùng ảnh</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Hướng</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Lên</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Trái</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Bỏ qua trang trống</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Lấp lỗ đục</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Xóa nền</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Bán sắc</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Dùng USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Tự động tìm trên mạng</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Nhập địa chỉ thủ công</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Làm mới</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Đang tìm trên mạng...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Tiếp</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Lật thẻ căn cước trên mặt kính để quét mặt sau.</translation>
    </message>
</context>
</TS>
