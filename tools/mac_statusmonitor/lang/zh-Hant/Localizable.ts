<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>Localizable</name>
    <message>
        <source>购买耗材</source>
        <translation>購買耗材</translation>
    </message>
    <message>
        <source>青色</source>
        <translation>青色</translation>
    </message>
    <message>
        <source>品红色</source>
        <translation>洋紅色</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>黃色</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>黑色</translation>
    </message>
    <message>
        <source>powerOffTitle</source>
        <translation>印表機已中斷連線</translation>
    </message>
    <message>
        <source>powerOffConfirm</source>
        <translation>請確認印表機已開機並已連線。</translation>
    </message>
</context>
</TS>
