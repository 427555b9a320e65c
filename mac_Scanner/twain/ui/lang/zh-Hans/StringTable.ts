<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>端口</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>预览</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>扫描</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>裁剪工具</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>抓手工具</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>清除预览</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>单位</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>英寸</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>毫米</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>像素</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>宽</translation>
    </message>
    <message>
        <source>H</source>
        <translation>高</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>基本设置</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>高级设置</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>图像调整</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>扫描来源</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>稿台玻璃</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>自动进稿器</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>自动进稿器（自动双面）</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>颜色模式</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>黑白</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>灰度</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>彩色（24 位）</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>分辨率</translation>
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
        <translation>扫描尺寸</translation>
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
        <translation>A5 横向</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>全尺寸</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>名片</translation>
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
        <translation>自定义</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>快速设置</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>全部恢复默认</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>未命名</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>详细信息</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>快速设置已达到最大数量。请先删除一个，再保存新的设置。</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>已存在同名的快速设置。要替换它吗？</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>请输入快速设置的名称。</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>请输入快速设置的名称：</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>找不到扫描仪。请检查扫描仪是否已开机并已连接。</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>图像处理</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>去网纹</translation>
    </message>
    <message>
        <source>On</source>
        <translation>开</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>关</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>褪色校正</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>中</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>旋转</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>不旋转</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>顺时针旋转 90°</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>逆时针旋转 90°</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>旋转 180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>亮度/对比度</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>伽玛/阈值</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>直方图</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>色调曲线</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>颜色通道</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>红</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>绿</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>蓝</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>对比度</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>默认值</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>伽玛</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>阈值</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>平均值</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>标准差</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>中位数</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>像素数</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>选择色调曲线</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>曝光过度</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>曝光不足</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>高对比度</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>负片</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>孔洞填充</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>展开</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>折叠</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>更多设置</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>图像类型</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>版权所有 © Varnix Co., Ltd. 保留所有权利。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>扫描进度</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>正在扫描</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>信息</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>要清除预览图像吗？</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>内存或磁盘空间不足，无法完成扫描。</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>图像过大。请选择较小的扫描区域或较低的分辨率。</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>数值超出范围。</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>请输入数值。</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>身份证扫描</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>上下页</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>左右半页</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>上下半页</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>A5 长边</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>自动裁剪</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>自动纠偏</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>上</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>下</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>左</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>右</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>并排扫描</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>扫描助手</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>连接类型</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>图像</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>文本和图像</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>噪点优化</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>边缘留白</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>USB 端口</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>连接扫描仪</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>自动进稿器（手动双面）</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>自动选择来源</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>自动颜色</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 加长</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 加长</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 加长</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter 加长</translation>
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
        <translation>16K 加长</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement 加长</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 加长</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive 加长</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>自动进稿器尺寸</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>发生内部错误。</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>扫描仪正在预热。请稍候再试。</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>扫描仪正在使用中。请稍后再试。</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>无法打开扫描仪。</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>卡纸。请取出卡住的纸张后重试。</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>自动进稿器中没有纸张。</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>网络连接已中断。</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>USB 连接已中断。</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>扫描仪未及时响应。</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>无法访问扫描仪。</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>发生驱动程序错误。</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>已从扫描仪面板开始扫描。</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>自动进稿器盖板已打开。请合上后重试。</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>未连接自动进稿器。</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>无法通过网络连接扫描仪。请检查网络连接。</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>扫描已在扫描仪上取消。</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>扫描仪不支持此纸张尺寸。</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>扫描仪盖板已打开。请合上后重试。</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>扫描仪没有自动进稿器。</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>扫描仪尚未就绪。</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>扫描仪已禁用扫描功能。</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>自动进稿器未能进纸。请重新放入纸张后重试。</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>页</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>图像大小</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>图像范围</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>向上</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>向左</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>跳过空白页</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>填充打孔</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>去除背景</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>半色调</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>使用 USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>自动搜索网络</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>手动输入地址</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>正在搜索网络...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>下一步</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>请将身份证翻面放在玻璃板上，以扫描背面。</translation>
    </message>
</context>
</TS>
