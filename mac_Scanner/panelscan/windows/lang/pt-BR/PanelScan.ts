<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>PanelScan</name>
    <message>
        <source>Panelscan Canceled</source>
        <translation>A digitalização foi cancelada.</translation>
    </message>
</context>
</TS>
