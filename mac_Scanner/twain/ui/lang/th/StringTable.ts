<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="th_TH">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>วิธีใช้</translation>
    </message>
    <message>
        <source>About</source>
        <translation>เกี่ยวกับ</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>พอร์ต</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>แสดงตัวอย่าง</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>สแกน</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>ปิด</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>เครื่องมือครอบตัด</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>เครื่องมือมือจับ</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>ขยาย</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>ย่อ</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>ล้างภาพตัวอย่าง</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>หน่วย</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>นิ้ว</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>มิลลิเมตร</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>พิกเซล</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>ก</translation>
    </message>
    <message>
        <source>H</source>
        <translation>ส</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>ขนาด</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>การตั้งค่าพื้นฐาน</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>การตั้งค่าขั้นสูง</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>การปรับภาพ</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>สแกนจาก</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>กระจกวางเอกสาร</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>ถาดป้อนเอกสารอัตโนมัติ</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>ถาดป้อนเอกสารอัตโนมัติ (สองหน้าอัตโนมัติ)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>โหมดสี</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>ขาวดำ</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>ระดับสีเทา</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>สี (24 บิต)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>ความละเอียด</translation>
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
        <translation>ขนาดการสแกน</translation>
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
        <translation>A5 แนวนอน</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>ขนาดเต็ม</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>นามบัตร</translation>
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
        <translation>กำหนดเอง</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>รีเซ็ต</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>การตั้งค่าด่วน</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>ค่าเริ่มต้นทั้งหมด</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>ไม่มีชื่อ</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>รายละเอียด</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>บันทึก</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>ลบ</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>การตั้งค่าด่วนมีจำนวนครบสูงสุดแล้ว โปรดลบหนึ่งรายการก่อนบันทึกรายการใหม่</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>มีการตั้งค่าด่วนชื่อนี้อยู่แล้ว ต้องการแทนที่หรือไม่</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>โปรดป้อนชื่อการตั้งค่าด่วน</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>ป้อนชื่อการตั้งค่าด่วน:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>ไม่พบเครื่องสแกน โปรดตรวจสอบว่าเปิดเครื่องและเชื่อมต่อแล้ว</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>การประมวลผลภาพ</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>ลบลายสกรีน</translation>
    </message>
    <message>
        <source>On</source>
        <translation>เปิด</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>ปิด</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>แก้ไขสีซีดจาง</translation>
    </message>
    <message>
        <source>None</source>
        <translation>ไม่มี</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>ต่ำ</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>ปานกลาง</translation>
    </message>
    <message>
        <source>High</source>
        <translation>สูง</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>การหมุน</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>ไม่หมุน</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° ตามเข็มนาฬิกา</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° ทวนเข็มนาฬิกา</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>ความสว่าง/ความคมชัด</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>แกมมา/ค่าขีดแบ่ง</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>ฮิสโตแกรม</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>เส้นโค้งโทนสี</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>ช่องสี</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>แดง</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>เขียว</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>น้ำเงิน</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>ความสว่าง</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>ความคมชัด</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>ค่าเริ่มต้น</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>แกมมา</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>ค่าขีดแบ่ง</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>ค่าเฉลี่ย</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>ส่วนเบี่ยงเบนมาตรฐาน</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>มัธยฐาน</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>จำนวนพิกเซล</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>เลือกเส้นโค้งโทนสี</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>ไม่มี</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>แสงมากเกินไป</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>แสงน้อยเกินไป</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>ความคมชัดสูง</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>ภาพเนกาทีฟ</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>เติมรู</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>ขยายออก</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>ยุบ</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>การตั้งค่าเพิ่มเติม</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>ชนิดภาพ</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>เวอร์ชัน:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>ลิขสิทธิ์ © Varnix Co., Ltd. สงวนลิขสิทธิ์</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ตกลง</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>ความคืบหน้าการสแกน</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>กำลังสแกน</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>ยกเลิก</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>ข้อความ</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>ล้างภาพตัวอย่างหรือไม่</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>หน่วยความจำหรือพื้นที่ดิสก์ไม่พอสำหรับการสแกนให้เสร็จ</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>ภาพมีขนาดใหญ่เกินไป โปรดเลือกพื้นที่สแกนที่เล็กลงหรือความละเอียดที่ต่ำลง</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>ค่าอยู่นอกช่วงที่กำหนด</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>โปรดป้อนค่า</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>สแกนบัตรประจำตัว</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>หน้าขึ้น/ลง</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>ครึ่งหน้าซ้าย/ขวา</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>ครึ่งหน้าขึ้น/ลง</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>ด้านยาว A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>ครอบตัดอัตโนมัติ</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>แก้ภาพเอียงอัตโนมัติ</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>บน</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>ล่าง</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>ซ้าย</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>ขวา</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>สแกนแบบเคียงข้าง</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>ผู้ช่วยการสแกน</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>ชนิดการเชื่อมต่อ</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>ข้อความ</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>ภาพ</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>ข้อความและภาพ</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>ลดสัญญาณรบกวน</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>ทำขอบให้ขาว</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>พอร์ต USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>เชื่อมต่อเครื่องสแกน</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>ถาดป้อนเอกสารอัตโนมัติ (สองหน้าด้วยตนเอง)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>แหล่งที่มาอัตโนมัติ</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>สีอัตโนมัติ</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 ยาว</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 ยาว</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 ยาว</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter ยาว</translation>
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
        <translation>16K ยาว</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement ยาว</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 ยาว</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive ยาว</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>ขนาดถาดป้อนอัตโนมัติ</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>เกิดข้อผิดพลาดภายใน</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>เครื่องสแกนกำลังอุ่นเครื่อง โปรดรอแล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>เครื่องสแกนกำลังใช้งานอยู่ โปรดลองอีกครั้งภายหลัง</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>ไม่สามารถเปิดเครื่องสแกนได้</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>กระดาษติด โปรดนำกระดาษที่ติดออกแล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>ไม่มีกระดาษในถาดป้อนเอกสาร</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>การเชื่อมต่อเครือข่ายถูกตัด</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>การเชื่อมต่อ USB ถูกตัด</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>เครื่องสแกนไม่ตอบสนองภายในเวลาที่กำหนด</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>ไม่สามารถเข้าถึงเครื่องสแกนได้</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>เกิดข้อผิดพลาดของไดรเวอร์</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>มีการเริ่มสแกนจากแผงควบคุมของเครื่องสแกน</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>ฝาถาดป้อนเอกสารเปิดอยู่ โปรดปิดแล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>ไม่ได้เชื่อมต่อถาดป้อนเอกสาร</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>ไม่สามารถเชื่อมต่อเครื่องสแกนผ่านเครือข่ายได้ โปรดตรวจสอบการเชื่อมต่อเครือข่าย</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>การสแกนถูกยกเลิกที่เครื่องสแกน</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>เครื่องสแกนไม่รองรับขนาดกระดาษนี้</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>ฝาเครื่องสแกนเปิดอยู่ โปรดปิดแล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>เครื่องสแกนไม่มีถาดป้อนเอกสาร</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>เครื่องสแกนยังไม่พร้อม</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>การสแกนถูกปิดใช้งานที่เครื่องสแกน</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>ถาดป้อนไม่ดึงกระดาษ โปรดใส่กระดาษใหม่แล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>หน้า</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>ขนาดภาพ</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>พื้นที่ภาพ</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>การวางแนว</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>ขึ้น</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>ซ้าย</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>ข้ามหน้าว่าง</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>เติมรูเจาะ</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>ลบพื้นหลัง</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>ฮาล์ฟโทน</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>ใช้ USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>ค้นหาในเครือข่ายอัตโนมัติ</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>ป้อนที่อยู่ด้วยตนเอง</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>รีเฟรช</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>กำลังค้นหาในเครือข่าย...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>ถัดไป</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>พลิกบัตรประจำตัวบนกระจกเพื่อสแกนด้านหลัง</translation>
    </message>
</context>
</TS>
