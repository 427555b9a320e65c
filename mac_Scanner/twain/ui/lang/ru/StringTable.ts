<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Просмотр</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Сканировать</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Обрезка</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Рука</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Очистить просмотр</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Единицы</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Дюймы</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Миллиметры</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Пиксели</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>W</source>
        <translation>Ш</translation>
    </message>
    <message>
        <source>H</source>
        <translation>В</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Основные настройки</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Дополнительные настройки</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Настройка изображения</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Стекло экспонирования</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Автоподатчик документов</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Автоподатчик документов (автоматическая двусторонняя)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Цветовой режим</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Черно-белый</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Оттенки серого</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Цветной (24 бита)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Разрешение</translation>
    </message>
    <message>
        <source>ResolutionUnit</source>
        <translation>т/д</translation>
    </message>
    <message>
        <source>75 Resolution</source>
        <translation>75 т/д</translation>
    </message>
    <message>
        <source>150 Resolution</source>
        <translation>150 т/д</translation>
    </message>
    <message>
        <source>300 Resolution</source>
        <translation>300 т/д</translation>
    </message>
    <message>
        <source>600 Resolution</source>
        <translation>600 т/д</translation>
    </message>
    <message>
        <source>1200 Resolution</source>
        <translation>1200 т/д</translation>
    </message>
    <message>
        <source>Scan Size</source>
        <translation>Размер сканирования</translation>
    </message>
    <message>
        <source>A4 Size</source>
        <translation>A4</translation>
    </message>
    <message>
        <source>A5 Size</source>
        <translation>A5</translation>
    </message>
    <message>
        <source>A6 Size</source>
        <translation>A6</translation>
    </message>
    <message>
        <source>A5 Landscape Size</source>
        <translation>A5 альбомный</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Полный размер</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Визитная карточка</translation>
    </message>
    <message>
        <source>Legal Size</source>
        <translation>Legal</translation>
    </message>
    <message>
        <source>Folio Size</source>
        <translation>Folio</translation>
    </message>
    <message>
        <source>Custom Size</source>
        <translation>Пользовательский</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Быстрые настройки</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Все по умолчанию</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Без имени</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Подробности</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>Достигнуто максимальное число быстрых настроек. Удалите одну, прежде чем сохранить новую.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Быстрая настройка с таким именем уже существует. Заменить ее?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Введите имя быстрой настройки.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Введите имя быстрой настройки:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>Сканер не найден. Убедитесь, что он включен и подключен.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Обработка изображения</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Удаление растра</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Вкл.</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл.</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Коррекция выцветания</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Низкая</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Средняя</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Высокая</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Поворот</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Без поворота</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° по часовой стрелке</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° против часовой стрелки</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Яркость/контраст</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Гамма/порог</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Гистограмма</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Тоновая кривая</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Цветовой канал</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Красный</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Зеленый</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Синий</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Яркость</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Контраст</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Гамма</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Порог</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Среднее</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Ст. отклонение</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Медиана</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Пиксели</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Выбор тоновой кривой</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Переэкспонирование</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Недоэкспонирование</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Высокий контраст</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Негатив</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Заполнение отверстий</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Развернуть</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Свернуть</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Дополнительные настройки</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Тип изображения</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Версия:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>© Varnix Co., Ltd. Все права защищены.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Ход сканирования</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Сканирование</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Очистить изображение просмотра?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Недостаточно памяти или места на диске для завершения сканирования.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>Изображение слишком большое. Выберите меньшую область сканирования или более низкое разрешение.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>Значение вне допустимого диапазона.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Введите значение.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Сканирование удостоверения</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Страница вверх/вниз</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Полстраницы влево/вправо</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Полстраницы вверх/вниз</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>Длинная сторона A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Автообрезка</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Автовыравнивание</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Сверху</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Снизу</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Слева</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Справа</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Сканирование рядом</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Помощник сканирования</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Тип подключения</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Изображение</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Текст и изображение</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Подавление шума</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Осветление краев</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>Порт USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Подключить сканер</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Автоподатчик документов (ручная двусторонняя)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Автовыбор источника</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Автоопределение цвета</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 удлиненный</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 удлиненный</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 удлиненный</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter удлиненный</translation>
    </message>
    <message>
        <source>B4</source>
        <translation>B4</translation>
    </message>
    <message>
        <source>11x17</source>
        <translation>11x17</translation>
    </message>
    <message>
        <source>8K</source>
        <translation>8K</translation>
    </message>
    <message>
        <source>16K</source>
        <translation>16K</translation>
    </message>
    <message>
        <source>16K Long</source>
        <translation>16K удлиненный</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement удлиненный</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 удлиненный</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive удлиненный</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Размер автоподатчика</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Произошла внутренняя ошибка.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>Сканер прогревается. Подождите и повторите попытку.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>Сканер занят. Повторите попытку позже.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>Не удалось открыть сканер.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Замятие бумаги. Извлеките замятую бумагу и повторите попытку.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>В автоподатчике нет бумаги.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>Сетевое подключение прервано.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>USB-подключение прервано.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>Сканер не ответил вовремя.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>Нет доступа к сканеру.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Ошибка драйвера.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>Сканирование запущено с панели сканера.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>Крышка автоподатчика открыта. Закройте ее и повторите попытку.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>Автоподатчик не подключен.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>Сканер недоступен по сети. Проверьте сетевое подключение.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>Сканирование отменено на сканере.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>Сканер не поддерживает этот размер бумаги.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>Крышка сканера открыта. Закройте ее и повторите попытку.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>У сканера нет автоподатчика.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>Сканер не готов.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>Сканирование отключено на сканере.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Автоподатчик не захватил бумагу. Вложите бумагу заново и повторите попытку.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Страница</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Размер изображения</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Область изображения</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Ориентация</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Вверх</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Влево</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Пропускать пустые страницы</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Заполнять отверстия</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Удалить фон</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Полутона</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Использовать USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Автоматический поиск в сети</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Ввести адрес вручную</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Поиск в сети...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Далее</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Переверните удостоверение на стекле, чтобы отсканировать оборотную сторону.</translation>
    </message>
</context>
</TS>
