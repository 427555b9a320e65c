<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Yardım</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Hakkında</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Bağlantı noktası</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Önizleme</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Tara</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Kırpma aracı</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>El aracı</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Yakınlaştır</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Uzaklaştır</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Önizlemeyi temizle</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Birimler</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>İnç</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Milimetre</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Piksel</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>G</translation>
    </message>
    <message>
        <source>H</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Boyut</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Temel ayarlar</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Gelişmiş ayarlar</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Görüntü ayarı</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Tarama kaynağı</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Belge camı</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Otomatik belge besleyici</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Otomatik belge besleyici (otomatik çift taraflı)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Renk modu</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Siyah beyaz</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Gri tonlama</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Renkli (24 bit)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Çözünürlük</translation>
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
        <translation>Tarama boyutu</translation>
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
        <translation>A5 yatay</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Tam boyut</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Kartvizit</translation>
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
        <translation>Özel</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Sıfırla</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Hızlı ayarlar</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Tümü varsayılan</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Adsız</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Ayrıntılar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Sil</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>En fazla hızlı ayar sayısına ulaşıldı. Yenisini kaydetmeden önce birini silin.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Bu adda bir hızlı ayar zaten var. Değiştirilsin mi?</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Lütfen hızlı ayar için bir ad girin.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Hızlı ayar için bir ad girin:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>Tarayıcı bulunamadı. Açık ve bağlı olduğundan emin olun.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Görüntü işleme</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Raster giderme</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Açık</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Kapalı</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Solma düzeltme</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Yok</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Düşük</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Orta</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Yüksek</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Döndürme</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Döndürme yok</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>Saat yönünde 90°</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>Saat yönünün tersine 90°</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Parlaklık/kontrast</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Gama/eşik</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Ton eğrisi</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Renk kanalı</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Kırmızı</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Yeşil</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Mavi</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Parlaklık</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Varsayılanlar</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gama</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Eşik</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Ortalama</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Std. sapma</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Medyan</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Piksel</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Ton eğrisi seç</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Yok</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Aşırı pozlama</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Düşük pozlama</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Yüksek kontrast</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Negatif</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Delik doldurma</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Genişlet</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Daralt</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Diğer ayarlar</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Görüntü türü</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Sürüm:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Telif hakkı © Varnix Co., Ltd. Tüm hakları saklıdır.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Tamam</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Tarama ilerlemesi</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Taranıyor</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>İleti</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Önizleme görüntüsü temizlensin mi?</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Taramayı tamamlamak için yeterli bellek veya disk alanı yok.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>Görüntü çok büyük. Daha küçük bir tarama alanı veya daha düşük bir çözünürlük seçin.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>Değer aralığın dışında.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Lütfen bir değer girin.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Kimlik kartı tarama</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Sayfa yukarı/aşağı</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Yarım sayfa sol/sağ</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Yarım sayfa yukarı/aşağı</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>A5 uzun kenar</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Otomatik kırpma</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Otomatik eğim düzeltme</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Üst</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Sol</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Sağ</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Yan yana tarama</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Tarama yardımcısı</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Bağlantı türü</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Metin</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Görüntü</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Metin ve görüntü</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Gürültü iyileştirme</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Kenar beyazlatma</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>USB bağlantı noktası</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Tarayıcıyı bağla</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Otomatik belge besleyici (elle çift taraflı)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Otomatik kaynak</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Otomatik renk</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 uzun</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 uzun</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 uzun</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter uzun</translation>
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
        <translation>16K uzun</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement uzun</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 uzun</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive uzun</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Otomatik besleyici boyutu</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Dahili bir hata oluştu.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>Tarayıcı ısınıyor. Lütfen bekleyip yeniden deneyin.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>Tarayıcı kullanımda. Lütfen daha sonra yeniden deneyin.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>Tarayıcı açılamadı.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Kâğıt sıkışması. Sıkışan kâğıdı çıkarıp yeniden deneyin.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>Belge besleyicide kâğıt yok.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>Ağ bağlantısı kesildi.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>USB bağlantısı kesildi.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>Tarayıcı zamanında yanıt vermedi.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>Tarayıcıya erişilemiyor.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Bir sürücü hatası oluştu.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>Tarayıcının panelinden bir tarama başlatıldı.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>Belge besleyici kapağı açık. Kapatıp yeniden deneyin.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>Belge besleyici bağlı değil.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>Tarayıcıya ağ üzerinden ulaşılamıyor. Ağ bağlantısını denetleyin.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>Tarama tarayıcıda iptal edildi.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>Tarayıcı bu kâğıt boyutunu desteklemiyor.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>Tarayıcı kapağı açık. Kapatıp yeniden deneyin.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>Tarayıcının belge besleyicisi yok.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>Tarayıcı hazır değil.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>Tarama, tarayıcıda devre dışı bırakılmış.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Belge besleyici kâğıdı alamadı. Kâğıdı yeniden yerleştirip tekrar deneyin.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Sayfa</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Görüntü boyutu</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Görüntü alanı</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Yönlendirme</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Yukarı</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Sola</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Boş Sayfaları Atla</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Delikleri Doldur</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Arka Planı Kaldır</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Yarım ton</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>USB kullan</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Ağda otomatik ara</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Adresi elle gir</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Yenile</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Ağda aranıyor...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>İleri</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Arka yüzünü taramak için kimlik kartını cam üzerinde çevirin.</translation>
    </message>
</context>
</TS>
