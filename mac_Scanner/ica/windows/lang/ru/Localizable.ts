<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>Localizable</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Ожидание...</translation>
    </message>
    <message>
        <source>ProgressPrefix</source>
        <translation>Сканирование: </translation>
    </message>
    <message>
        <source>ProgressSuffix</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Page:</source>
        <translation>Страница:</translation>
    </message>
    <message>
        <source>ManualTips</source>
        <translation>Переверните стопку листов и снова положите её в автоподатчик. Сканирование оборотных сторон начнётся само.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>SCAN_BE_DISABLE_MSG</source>
        <translation>Сканирование на устройстве отключено. Включите его на панели управления устройства и повторите попытку.</translation>
    </message>
    <message>
        <source>DUPLEX_NOT_SUPPORT_600dpi_MSG</source>
        <translation>Двустороннее сканирование недоступно при 600 dpi. Выберите меньшее разрешение или сканируйте одну сторону.</translation>
    </message>
    <message>
        <source>ADF_JAM_MSG</source>
        <translation>В автоподатчике замялась бумага. Извлеките её и повторите попытку.</translation>
    </message>
    <message>
        <source>ADF_COVER_OPEN_MSG</source>
        <translation>Крышка автоподатчика открыта. Закройте её и повторите попытку.</translation>
    </message>
    <message>
        <source>NON_ENGOUTH_SPACE_MSG</source>
        <translation>Недостаточно места на диске, чтобы сохранить скан. Освободите место и повторите попытку.</translation>
    </message>
    <message>
        <source>The destination path specified was not found.</source>
        <translation>Указанная папка назначения не найдена.</translation>
    </message>
    <message>
        <source>UNCONNECT</source>
        <translation>Сканер не подключён. Проверьте кабель или сетевое подключение и повторите попытку.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Автоподатчик не захватил бумагу. Положите листы в податчик снова и повторите попытку.</translation>
    </message>
</context>
</TS>
