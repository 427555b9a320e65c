<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>Localizable</name>
    <message>
        <source>购买耗材</source>
        <translation>شراء المستلزمات</translation>
    </message>
    <message>
        <source>青色</source>
        <translation>سماوي</translation>
    </message>
    <message>
        <source>品红色</source>
        <translation>أرجواني</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>أصفر</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>أسود</translation>
    </message>
    <message>
        <source>powerOffTitle</source>
        <translation>الطابعات غير متصلة</translation>
    </message>
    <message>
        <source>powerOffConfirm</source>
        <translation>تحقق من تشغيل الطابعة وتوصيلها.</translation>
    </message>
</context>
</TS>
