<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>PanelScan</name>
    <message>
        <source>Panelscan Canceled</source>
        <translation>Tarama iptal edildi.</translation>
    </message>
</context>
</TS>
