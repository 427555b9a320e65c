<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message>
        <source>购买耗材</source>
        <translation>Buy supplies</translation>
    </message>
    <message>
        <source>青色</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>品红色</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>powerOffTitle</source>
        <translation>Printers are disconnected</translation>
    </message>
    <message>
        <source>powerOffConfirm</source>
        <translation>Check the printer is on and connected.</translation>
    </message>
</context>
</TS>
