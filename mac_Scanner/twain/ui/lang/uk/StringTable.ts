<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Довідка</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Про програму</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Перегляд</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Сканувати</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Обрізання</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Рука</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Збільшити</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Зменшити</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Очистити перегляд</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Одиниці</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Дюйми</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Міліметри</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Пікселі</translation>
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
        <translation>Розмір</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Основні параметри</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Додаткові параметри</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Налаштування зображення</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Джерело</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Скло експонування</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Автоподавач документів</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Автоподавач документів (автоматичний двобічний)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Колірний режим</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Чорно-білий</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Відтінки сірого</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Кольоровий (24 біти)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Роздільна здатність</translation>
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
        <translation>Розмір сканування</translation>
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
        <translation>A5 альбомний</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Повний розмір</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Візитна картка</translation>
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
        <translation>Власний</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Скинути</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Швидкі параметри</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Усе за замовчуванням</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Без назви</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Докладно</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Зберегти</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Видалити</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>Досягнуто максимальної кількості швидких параметрів. Видаліть один, перш ніж зберегти новий.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Швидкий параметр із такою назвою вже існує. Замінити його?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Введіть назву швидкого параметра.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Введіть назву швидкого параметра:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>Сканер не знайдено. Переконайтеся, що його ввімкнено й підключено.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Обробка зображення</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Усунення растру</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Увімк.</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Вимк.</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Корекція вицвітання</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Немає</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Низька</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Середня</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Висока</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Поворот</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Без повороту</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° за годинниковою стрілкою</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° проти годинникової стрілки</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Яскравість/контраст</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Гамма/поріг</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Гістограма</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Тонова крива</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Колірний канал</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Червоний</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Зелений</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Синій</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Яскравість</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Контраст</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>За замовчуванням</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Гамма</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Поріг</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Середнє</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Ст. відхилення</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Медіана</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Пікселі</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Вибір тонової кривої</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Немає</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Переекспонування</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Недоекспонування</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Високий контраст</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Негатив</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Заповнення отворів</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Розгорнути</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Згорнути</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Додаткові параметри</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Тип зображення</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Версія:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>© Varnix Co., Ltd. Усі права захищено.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Хід сканування</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Сканування</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Повідомлення</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Очистити зображення перегляду?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Недостатньо пам’яті або місця на диску для завершення сканування.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>Зображення завелике. Виберіть меншу область сканування або нижчу роздільну здатність.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>Значення поза допустимим діапазоном.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Введіть значення.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Сканування посвідчення</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Сторінка вгору/вниз</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Пів сторінки ліворуч/праворуч</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Пів сторінки вгору/вниз</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>Довга сторона A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Автообрізання</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Автовирівнювання</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Зверху</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Знизу</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Ліворуч</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Праворуч</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Сканування поруч</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Помічник сканування</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Тип підключення</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Текст</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Зображення</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Текст і зображення</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Придушення шуму</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Вибілювання країв</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>Порт USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Підключити сканер</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Автоподавач документів (ручний двобічний)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Автовибір джерела</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Автовизначення кольору</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 подовжений</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 подовжений</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 подовжений</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter подовжений</translation>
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
        <translation>16K подовжений</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement подовжений</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 подовжений</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive подовжений</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Розмір автоподавача</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Сталася внутрішня помилка.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>Сканер прогрівається. Зачекайте й повторіть спробу.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>Сканер зайнятий. Повторіть спробу пізніше.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>Не вдалося відкрити сканер.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Застрягання паперу. Вийміть застряглий папір і повторіть спробу.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>В автоподавачі немає паперу.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>Мережеве підключення перервано.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>USB-підключення перервано.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>Сканер не відповів вчасно.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>Немає доступу до сканера.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Помилка драйвера.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>Сканування запущено з панелі сканера.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>Кришка автоподавача відкрита. Закрийте її й повторіть спробу.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>Автоподавач не підключено.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>Сканер недоступний у мережі. Перевірте мережеве підключення.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>Сканування скасовано на сканері.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>Сканер не підтримує цей розмір паперу.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>Кришка сканера відкрита. Закрийте її й повторіть спробу.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>Сканер не має автоподавача.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>Сканер не готовий.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>Сканування вимкнено на сканері.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Автоподавач не захопив папір. Покладіть папір знову й повторіть спробу.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Сторінка</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Розмір зображення</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Область зображення</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Орієнтація</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Вгору</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Ліворуч</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Пропускати порожні сторінки</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Заповнювати отвори</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Видалити фон</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Півтони</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Використовувати USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Автоматичний пошук у мережі</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Ввести адресу вручну</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Оновити</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Пошук у мережі...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Далі</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Переверніть посвідчення на склі, щоб відсканувати зворотний бік.</translation>
    </message>
</context>
</TS>
