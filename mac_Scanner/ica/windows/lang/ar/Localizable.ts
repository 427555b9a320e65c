<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>Localizable</name>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>يرجى الانتظار...</translation>
    </message>
    <message>
        <source>ProgressPrefix</source>
        <translation>جارٍ المسح: </translation>
    </message>
    <message>
        <source>ProgressSuffix</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Page:</source>
        <translation>الصفحة:</translation>
    </message>
    <message>
        <source>ManualTips</source>
        <translation>اقلب رزمة الأوراق وأعدها إلى وحدة التغذية التلقائية. سيبدأ مسح الوجه الخلفي تلقائياً.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>موافق</translation>
    </message>
    <message>
        <source>SCAN_BE_DISABLE_MSG</source>
        <translation>تم تعطيل المسح الضوئي على الجهاز. فعّله من لوحة تحكم الجهاز ثم حاول مرة أخرى.</translation>
    </message>
    <message>
        <source>DUPLEX_NOT_SUPPORT_600dpi_MSG</source>
        <translation>المسح على الوجهين غير متاح بدقة 600 نقطة في البوصة. اختر دقة أقل أو امسح وجهاً واحداً.</translation>
    </message>
    <message>
        <source>ADF_JAM_MSG</source>
        <translation>انحشر الورق في وحدة التغذية التلقائية. أزل الورق المحشور ثم حاول مرة أخرى.</translation>
    </message>
    <message>
        <source>ADF_COVER_OPEN_MSG</source>
        <translation>غطاء وحدة التغذية التلقائية مفتوح. أغلقه ثم حاول مرة أخرى.</translation>
    </message>
    <message>
        <source>NON_ENGOUTH_SPACE_MSG</source>
        <translation>لا توجد مساحة كافية على القرص لحفظ المسح. حرّر بعض المساحة ثم حاول مرة أخرى.</translation>
    </message>
    <message>
        <source>The destination path specified was not found.</source>
        <translation>لم يتم العثور على مسار الوجهة المحدد.</translation>
    </message>
    <message>
        <source>UNCONNECT</source>
        <translation>الماسح الضوئي غير متصل. تحقق من الكابل أو من اتصال الشبكة ثم حاول مرة أخرى.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>لم تلتقط وحدة التغذية التلقائية الورق. أعد الأوراق إلى وحدة التغذية ثم حاول مرة أخرى.</translation>
    </message>
</context>
</TS>
