<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="he">
<context>
    <name>Localizable</name>
    <message>
        <source>购买耗材</source>
        <translation>רכישת חומרים מתכלים</translation>
    </message>
    <message>
        <source>青色</source>
        <translation>ציאן</translation>
    </message>
    <message>
        <source>品红色</source>
        <translation>מגנטה</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>צהוב</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>שחור</translation>
    </message>
    <message>
        <source>powerOffTitle</source>
        <translation>המדפסות מנותקות</translation>
    </message>
    <message>
        <source>powerOffConfirm</source>
        <translation>ודא שהמדפסת פועלת ומחוברת.</translation>
    </message>
</context>
</TS>
