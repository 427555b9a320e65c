<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Crop Tool</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Hand Tool</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Clear Preview</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Units</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Inches</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Millimeters</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Pixels</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>W</translation>
    </message>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Basic Settings</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Advanced Settings</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Image Adjustment</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Scan From</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Document Glass</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Auto Document Feeder</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Auto Document Feeder (Auto Duplex)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Color Mode</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Black &amp; White</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Grayscale</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Color (24-bit)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Resolution</translation>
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
        <translation>Scan Size</translation>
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
        <translation>A5 Landscape</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Full Size</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Business Card</translation>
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
        <translation>Custom</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Quick Settings</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Default All</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Detail</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>The maximum number of quick settings has been reached. Delete one before saving another.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>A quick setting with this name already exists. Replace it?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Please enter a name for the quick setting.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Enter a name for the quick setting:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>The scanner cannot be found. Check that it is turned on and connected.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Image Process</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Descreen</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Fade Correct</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>No Rotation</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° Clockwise</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° Counterclockwise</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Brightness/Contrast</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Gamma/Threshold</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Tone Curve</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Color Channel</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Threshold</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Std Dev</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Median</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Pixels</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Choose Tone Curve</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Overexposure</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Underexposure</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>High Contrast</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Negative</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Hole Filling</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Unfold</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Fold</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>More Settings</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Image Type</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Copyright © Varnix Co., Ltd. All rights reserved.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Scan Progress</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Scanning</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Clear the preview image?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>There is not enough memory or disk space to complete the scan.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>The image is too large. Choose a smaller scan area or a lower resolution.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>The value is out of range.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Please enter a value.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>ID Card Scan</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Page Up/Down</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Half Page Left/Right</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Half Page Up/Down</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>A5 Long Side</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Auto Crop</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Auto Deskew</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Side by Side Scan</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Scanning Assistant</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Connection Type</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Text and Image</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Noise Optimization</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Edge Whitening</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>USB Port</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Link Scanner</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Auto Document Feeder (Manual Duplex)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Auto Source</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Auto Color</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 Long</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 Long</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 Long</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter Long</translation>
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
        <translation>16K Long</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement Long</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 Long</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive Long</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Auto ADF Size</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>An internal error occurred.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>The scanner is warming up. Please wait and try again.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>The scanner is in use. Please try again later.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>The scanner could not be opened.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Paper jam. Remove the jammed paper and try again.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>There is no paper in the document feeder.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>The network connection was interrupted.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>The USB connection was interrupted.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>The scanner did not respond in time.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>The scanner could not be accessed.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>A driver error occurred.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>A scan was started from the scanner's panel.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>The document feeder cover is open. Close it and try again.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>The document feeder is not connected.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>The scanner cannot be reached on the network. Check the network connection.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>The scan was canceled at the scanner.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>The scanner does not support this paper size.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>The scanner cover is open. Close it and try again.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>The scanner has no document feeder.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>The scanner is not ready.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>Scanning is disabled on the scanner.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>The document feeder did not pick up the paper. Reload the paper and try again.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Image Size</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Image Space</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Orientation</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Skip Blank Pages</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Fill Punch Holes</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Remove Background</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Halftone</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Use USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Search the network automatically</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Enter the address by hand</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Searching the network...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Turn the ID card over on the glass to scan its back.</translation>
    </message>
</context>
</TS>
