<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>StringTable</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Автовыравнивание</translation>
    </message>
    <message>
        <source>ResolutionUnit</source>
        <translation>т/д</translation>
    </message>
</context>
</TS>
