<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Localizable</name>
    <message>
        <source>购买耗材</source>
        <translation>购买耗材</translation>
    </message>
    <message>
        <source>青色</source>
        <translation>青色</translation>
    </message>
    <message>
        <source>品红色</source>
        <translation>品红色</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>黄色</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>黑色</translation>
    </message>
    <message>
        <source>powerOffTitle</source>
        <translation>打印机已断开连接</translation>
    </message>
    <message>
        <source>powerOffConfirm</source>
        <translation>请确认打印机已开机并已连接。</translation>
    </message>
</context>
</TS>
