<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>PanelScan</name>
    <message>
        <source>Panelscan Canceled</source>
        <translation>تم إلغاء المسح الضوئي.</translation>
    </message>
</context>
</TS>
