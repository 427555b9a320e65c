<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>PanelScan</name>
    <message>
        <source>Panelscan Canceled</source>
        <translation>The scan was canceled.</translation>
    </message>
</context>
</TS>
