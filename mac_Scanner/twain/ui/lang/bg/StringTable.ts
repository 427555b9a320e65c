<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="bg_BG">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Помощ</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Относно</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Преглед</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Сканиране</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Затваряне</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Изрязване</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Ръка</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Увеличаване</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Намаляване</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Изчистване на прегледа</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Единици</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Инчове</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Милиметри</translation>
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
        <translation>Основни настройки</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Разширени настройки</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Настройка на изображението</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Източник</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Стъкло за документи</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Автоматично подаващо устройство</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Автоматично подаващо устройство (автоматично двустранно)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Цветови режим</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Черно-бяло</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Нюанси на сивото</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Цветно (24 бита)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Разделителна способност</translation>
    </message>
    <message>
        <source>ResolutionUnit</source>
        <translation>dpi</translation>
    </message>
    <message>
        <source>75 Resolution</source>
        <translation>75 dpi</translation>
    </message>
    <message>
        <source>150 Resolution</source>
        <translation>150 dpi</translation>
    </message>
    <message>
        <source>300 Resolution</source>
        <translation>300 dpi</translation>
    </message>
    <message>
        <source>600 Resolution</source>
        <translation>600 dpi</translation>
    </message>
    <message>
        <source>1200 Resolution</source>
        <translation>1200 dpi</translation>
    </message>
    <message>
        <source>Scan Size</source>
        <translation>Размер на сканиране</translation>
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
        <translation>A5 хоризонтално</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Пълен размер</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Визитна картичка</translation>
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
        <translation>Потребителски</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Нулиране</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Бързи настройки</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Всички по подразбиране</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Без име</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Подробности</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Запис</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Изтриване</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>Достигнат е максималният брой бързи настройки. Изтрийте една, преди да запишете нова.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Вече има бърза настройка с това име. Да бъде ли заменена?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Въведете име за бързата настройка.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Въведете име за бързата настройка:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>Скенерът не е намерен. Проверете дали е включен и свързан.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Обработка на изображението</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Премахване на растер</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Вкл.</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Изкл.</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Корекция на избледняване</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Няма</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Ниска</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Средна</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Висока</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Завъртане</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Без завъртане</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° по часовниковата стрелка</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° обратно на часовниковата стрелка</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Яркост/контраст</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Гама/праг</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Хистограма</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Тонова крива</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Цветови канал</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Червен</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Зелен</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Син</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Яркост</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Контраст</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>По подразбиране</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Гама</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Праг</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Средно</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Станд. отклонение</translation>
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
        <translation>Избор на тонова крива</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Няма</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Преекспониране</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Недоекспониране</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Висок контраст</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Негатив</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Запълване на дупки</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Разгъване</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Сгъване</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Още настройки</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Тип изображение</translation>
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
        <translation>© Varnix Co., Ltd. Всички права запазени.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Ход на сканирането</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Сканиране</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отказ</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Съобщение</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Да се изчисти ли изображението за преглед?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Няма достатъчно памет или място на диска за завършване на сканирането.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>Изображението е твърде голямо. Изберете по-малка област или по-ниска разделителна способност.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>Стойността е извън допустимия диапазон.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Въведете стойност.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Сканиране на лична карта</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Страница нагоре/надолу</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Половин страница ляво/дясно</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Половин страница нагоре/надолу</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>Дълга страна A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Автоматично изрязване</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Автоматично изправяне</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Горе</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Долу</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Ляво</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Дясно</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Сканиране една до друга</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Помощник за сканиране</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Тип връзка</translation>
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
        <translation>Намаляване на шума</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Избелване на краищата</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>USB порт</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Свързване на скенер</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Автоматично подаващо устройство (ръчно двустранно)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Автоматичен източник</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Автоматичен цвят</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 удължен</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 удължен</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 удължен</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter удължен</translation>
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
        <translation>16K удължен</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement удължен</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 удължен</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive удължен</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Размер на подаващото устройство</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Възникна вътрешна грешка.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>Скенерът загрява. Изчакайте и опитайте отново.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>Скенерът се използва. Опитайте отново по-късно.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>Скенерът не може да бъде отворен.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Засядане на хартия. Отстранете заседналата хартия и опитайте отново.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>В подаващото устройство няма хартия.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>Мрежовата връзка е прекъсната.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>USB връзката е прекъсната.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>Скенерът не отговори навреме.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>Няма достъп до скенера.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Възникна грешка в драйвера.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>Сканирането е стартирано от панела на скенера.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>Капакът на подаващото устройство е отворен. Затворете го и опитайте отново.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>Подаващото устройство не е свързано.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>Скенерът не е достъпен в мрежата. Проверете мрежовата връзка.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>Сканирането е отменено от скенера.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>Скенерът не поддържа този размер хартия.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>Капакът на скенера е отворен. Затворете го и опитайте отново.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>Скенерът няма подаващо устройство.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>Скенерът не е готов.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>Сканирането е забранено на скенера.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Подаващото устройство не захвана хартията. Поставете хартията отново и опитайте пак.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Страница</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Размер на изображението</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Област на изображението</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Ориентация</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Нагоре</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Наляво</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Пропускане на празни страници</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Запълване на дупки</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Премахване на фона</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Полутонове</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Използване на USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Автоматично търсене в мрежата</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Ръчно въвеждане на адрес</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Обнови</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Търсене в мрежата...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Напред</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Обърнете личната карта върху стъклото, за да сканирате гърба ѝ.</translation>
    </message>
</context>
</TS>
