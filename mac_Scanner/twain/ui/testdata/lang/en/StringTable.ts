<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Help (en)</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Auto Crop (en)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK (en)</translation>
    </message>
    <message>
        <source>ResolutionUnit</source>
        <translation>dpi</translation>
    </message>
</context>
</TS>
