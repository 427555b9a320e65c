<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>تعليمات</translation>
    </message>
    <message>
        <source>About</source>
        <translation>حول</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>المنفذ</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>معاينة</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>مسح ضوئي</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>إغلاق</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>أداة الاقتصاص</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>أداة اليد</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>تكبير</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>تصغير</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>مسح المعاينة</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>الوحدات</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>بوصة</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>مليمتر</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>بكسل</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>ميغابايت</translation>
    </message>
    <message>
        <source>W</source>
        <translation>العرض</translation>
    </message>
    <message>
        <source>H</source>
        <translation>الارتفاع</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>الحجم</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>الإعدادات الأساسية</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>الإعدادات المتقدمة</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>ضبط الصورة</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>المسح من</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>زجاج المستندات</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>وحدة التغذية التلقائية للمستندات</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>وحدة التغذية التلقائية (وجهان تلقائيًا)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>وضع الألوان</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>أبيض وأسود</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>تدرج الرمادي</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>ألوان (24 بت)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>الدقة</translation>
    </message>
    <message>
        <source>ResolutionUnit</source>
        <translation>نقطة/بوصة</translation>
    </message>
    <message>
        <source>75 Resolution</source>
        <translation>75 نقطة/بوصة</translation>
    </message>
    <message>
        <source>150 Resolution</source>
        <translation>150 نقطة/بوصة</translation>
    </message>
    <message>
        <source>300 Resolution</source>
        <translation>300 نقطة/بوصة</translation>
    </message>
    <message>
        <source>600 Resolution</source>
        <translation>600 نقطة/بوصة</translation>
    </message>
    <message>
        <source>1200 Resolution</source>
        <translation>1200 نقطة/بوصة</translation>
    </message>
    <message>
        <source>Scan Size</source>
        <translation>حجم المسح</translation>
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
        <translation>A5 أفقي</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>الحجم الكامل</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>بطاقة عمل</translation>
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
        <translation>مخصص</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>إعادة تعيين</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>الإعدادات السريعة</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>استعادة الكل إلى الافتراضي</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>بدون عنوان</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>التفاصيل</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>حفظ</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>تم الوصول إلى الحد الأقصى لعدد الإعدادات السريعة. احذف إعدادًا قبل حفظ إعداد آخر.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>يوجد إعداد سريع بهذا الاسم. هل تريد استبداله؟</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>الرجاء إدخال اسم للإعداد السريع.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>أدخل اسمًا للإعداد السريع:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>تعذر العثور على الماسح الضوئي. تأكد من تشغيله وتوصيله.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>معالجة الصورة</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>إزالة التموج</translation>
    </message>
    <message>
        <source>On</source>
        <translation>تشغيل</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>إيقاف</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>تصحيح البهتان</translation>
    </message>
    <message>
        <source>None</source>
        <translation>لا شيء</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>منخفض</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>متوسط</translation>
    </message>
    <message>
        <source>High</source>
        <translation>مرتفع</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>التدوير</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>بدون تدوير</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° باتجاه عقارب الساعة</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° عكس اتجاه عقارب الساعة</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>السطوع/التباين</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>جاما/العتبة</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>المدرج التكراري</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>منحنى الدرجات</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>قناة اللون</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>أحمر</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>أخضر</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>أزرق</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>السطوع</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>التباين</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>الافتراضيات</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>جاما</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>العتبة</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>المتوسط</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>الانحراف المعياري</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>الوسيط</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>عدد البكسلات</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>اختيار منحنى الدرجات</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>لا شيء</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>تعريض زائد</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>تعريض ناقص</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>تباين عالٍ</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>سلبي</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>ملء الثقوب</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>توسيع</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>طي</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>مزيد من الإعدادات</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>نوع الصورة</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>الإصدار:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>حقوق النشر © Varnix Co., Ltd. جميع الحقوق محفوظة.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>تقدم المسح</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>جارٍ المسح</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>رسالة</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>هل تريد مسح صورة المعاينة؟</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>لا تتوفر ذاكرة أو مساحة قرص كافية لإكمال المسح.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>الصورة كبيرة جدًا. اختر منطقة مسح أصغر أو دقة أقل.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>القيمة خارج النطاق.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>الرجاء إدخال قيمة.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>مسح بطاقة الهوية</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>صفحة أعلى/أسفل</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>نصف صفحة يسار/يمين</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>نصف صفحة أعلى/أسفل</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>الجانب الطويل A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>اقتصاص تلقائي</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>تصحيح الميل تلقائيًا</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>أعلى</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>أسفل</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>يسار</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>يمين</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>مسح جنبًا إلى جنب</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>مساعد المسح</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>نوع الاتصال</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>نص</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>صورة</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>نص وصورة</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>تحسين التشويش</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>تبييض الحواف</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>منفذ USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>ربط الماسح الضوئي</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>وحدة التغذية التلقائية (وجهان يدويًا)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>مصدر تلقائي</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>لون تلقائي</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 طويل</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 طويل</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 طويل</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter طويل</translation>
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
        <translation>16K طويل</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement طويل</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 طويل</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive طويل</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>حجم وحدة التغذية التلقائي</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>حدث خطأ داخلي.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>الماسح الضوئي قيد الإحماء. الرجاء الانتظار والمحاولة مرة أخرى.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>الماسح الضوئي قيد الاستخدام. الرجاء المحاولة لاحقًا.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>تعذر فتح الماسح الضوئي.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>انحشار الورق. أزل الورق المحشور وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>لا يوجد ورق في وحدة التغذية التلقائية.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>انقطع الاتصال بالشبكة.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>انقطع اتصال USB.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>لم يستجب الماسح الضوئي في الوقت المحدد.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>تعذر الوصول إلى الماسح الضوئي.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>حدث خطأ في برنامج التشغيل.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>بدأ المسح من لوحة الماسح الضوئي.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>غطاء وحدة التغذية التلقائية مفتوح. أغلقه وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>وحدة التغذية التلقائية غير متصلة.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>تعذر الوصول إلى الماسح الضوئي عبر الشبكة. تحقق من اتصال الشبكة.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>تم إلغاء المسح من الماسح الضوئي.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>الماسح الضوئي لا يدعم حجم الورق هذا.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>غطاء الماسح الضوئي مفتوح. أغلقه وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>لا يحتوي الماسح الضوئي على وحدة تغذية تلقائية.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>الماسح الضوئي غير جاهز.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>المسح معطل على الماسح الضوئي.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>لم تلتقط وحدة التغذية التلقائية الورق. أعد تحميل الورق وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>صفحة</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>حجم الصورة</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>مساحة الصورة</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>الاتجاه</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>لأعلى</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>لليسار</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>تخطي الصفحات الفارغة</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>ملء ثقوب التثقيب</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>إزالة الخلفية</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>نصف تدرج</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>استخدام USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>البحث التلقائي في الشبكة</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>إدخال العنوان يدويًا</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>تحديث</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>جارٍ البحث في الشبكة...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>التالي</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>اقلب البطاقة على الزجاج لمسح وجهها الخلفي.</translation>
    </message>
</context>
</TS>
