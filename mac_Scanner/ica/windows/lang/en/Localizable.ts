<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Waiting...</translation>
    </message>
    <message>
        <source>ProgressPrefix</source>
        <translation>Scanning: </translation>
    </message>
    <message>
        <source>ProgressSuffix</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Page:</source>
        <translation>Page:</translation>
    </message>
    <message>
        <source>ManualTips</source>
        <translation>Turn the stack of pages over and put it back in the document feeder. Scanning of the back sides starts by itself.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>SCAN_BE_DISABLE_MSG</source>
        <translation>Scanning has been disabled on the device. Enable it on the device's control panel and try again.</translation>
    </message>
    <message>
        <source>DUPLEX_NOT_SUPPORT_600dpi_MSG</source>
        <translation>Two-sided scanning is not available at 600 dpi. Choose a lower resolution or scan one side.</translation>
    </message>
    <message>
        <source>ADF_JAM_MSG</source>
        <translation>Paper is jammed in the document feeder. Remove the jammed paper and try again.</translation>
    </message>
    <message>
        <source>ADF_COVER_OPEN_MSG</source>
        <translation>The document feeder cover is open. Close it and try again.</translation>
    </message>
    <message>
        <source>NON_ENGOUTH_SPACE_MSG</source>
        <translation>There is not enough disk space to save the scan. Free some space and try again.</translation>
    </message>
    <message>
        <source>The destination path specified was not found.</source>
        <translation>The destination path specified was not found.</translation>
    </message>
    <message>
        <source>UNCONNECT</source>
        <translation>The scanner is not connected. Check the cable or the network connection and try again.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>The document feeder did not pick up the paper. Put the pages back in the feeder and try again.</translation>
    </message>
</context>
</TS>
