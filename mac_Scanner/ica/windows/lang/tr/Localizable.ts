<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>Localizable</name>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Waiting...</source>
        <translation>Bekleniyor...</translation>
    </message>
    <message>
        <source>ProgressPrefix</source>
        <translation>Taranıyor: </translation>
    </message>
    <message>
        <source>ProgressSuffix</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Page:</source>
        <translation>Sayfa:</translation>
    </message>
    <message>
        <source>ManualTips</source>
        <translation>Kâğıt destesini ters çevirip belge besleyiciye geri koyun. Arka yüzlerin taranması kendiliğinden başlar.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Tamam</translation>
    </message>
    <message>
        <source>SCAN_BE_DISABLE_MSG</source>
        <translation>Cihazda tarama devre dışı bırakılmış. Cihazın kontrol panelinden etkinleştirip yeniden deneyin.</translation>
    </message>
    <message>
        <source>DUPLEX_NOT_SUPPORT_600dpi_MSG</source>
        <translation>600 dpi'de çift taraflı tarama kullanılamaz. Daha düşük bir çözünürlük seçin ya da tek yüzü tarayın.</translation>
    </message>
    <message>
        <source>ADF_JAM_MSG</source>
        <translation>Belge besleyicide kâğıt sıkıştı. Sıkışan kâğıdı çıkarıp yeniden deneyin.</translation>
    </message>
    <message>
        <source>ADF_COVER_OPEN_MSG</source>
        <translation>Belge besleyici kapağı açık. Kapatıp yeniden deneyin.</translation>
    </message>
    <message>
        <source>NON_ENGOUTH_SPACE_MSG</source>
        <translation>Taramayı kaydetmek için yeterli disk alanı yok. Biraz yer açıp yeniden deneyin.</translation>
    </message>
    <message>
        <source>The destination path specified was not found.</source>
        <translation>Belirtilen hedef yol bulunamadı.</translation>
    </message>
    <message>
        <source>UNCONNECT</source>
        <translation>Tarayıcı bağlı değil. Kabloyu veya ağ bağlantısını denetleyip yeniden deneyin.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Belge besleyici kâğıdı alamadı. Sayfaları besleyiciye yeniden koyup tekrar deneyin.</translation>
    </message>
</context>
</TS>
