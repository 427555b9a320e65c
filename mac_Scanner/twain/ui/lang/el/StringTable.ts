<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="el_GR">
<context>
    <name>StringTable</name>
    <message>
        <source>Help</source>
        <translation>Βοήθεια</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Πληροφορίες</translation>
    </message>
    <message>
        <source>PORT_NAME</source>
        <translation>Θύρα</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Προεπισκόπηση</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Σάρωση</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Κλείσιμο</translation>
    </message>
    <message>
        <source>Crop Tool</source>
        <translation>Εργαλείο περικοπής</translation>
    </message>
    <message>
        <source>Hand Tool</source>
        <translation>Εργαλείο χεριού</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Μεγέθυνση</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Σμίκρυνση</translation>
    </message>
    <message>
        <source>Clear Tool</source>
        <translation>Απαλοιφή προεπισκόπησης</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Μονάδες</translation>
    </message>
    <message>
        <source>Inches</source>
        <translation>Ίντσες</translation>
    </message>
    <message>
        <source>Millimeters</source>
        <translation>Χιλιοστά</translation>
    </message>
    <message>
        <source>Pixels</source>
        <translation>Εικονοστοιχεία</translation>
    </message>
    <message>
        <source>SizeUnit</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>W</source>
        <translation>Π</translation>
    </message>
    <message>
        <source>H</source>
        <translation>Υ</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Μέγεθος</translation>
    </message>
    <message>
        <source>Basic Settings</source>
        <translation>Βασικές ρυθμίσεις</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Ρυθμίσεις για προχωρημένους</translation>
    </message>
    <message>
        <source>Image Adjustment</source>
        <translation>Προσαρμογή εικόνας</translation>
    </message>
    <message>
        <source>Scan From</source>
        <translation>Σάρωση από</translation>
    </message>
    <message>
        <source>Document Glass</source>
        <translation>Γυάλινη επιφάνεια</translation>
    </message>
    <message>
        <source>Auto Document Feeder</source>
        <translation>Αυτόματος τροφοδότης εγγράφων</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Auto Duplex)</source>
        <translation>Αυτόματος τροφοδότης εγγράφων (αυτόματη διπλή όψη)</translation>
    </message>
    <message>
        <source>Color Mode</source>
        <translation>Λειτουργία χρώματος</translation>
    </message>
    <message>
        <source>Black &amp; White</source>
        <translation>Ασπρόμαυρο</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Κλίμακα του γκρι</translation>
    </message>
    <message>
        <source>Color (24-bit)</source>
        <translation>Έγχρωμο (24 bit)</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Ανάλυση</translation>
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
        <translation>Μέγεθος σάρωσης</translation>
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
        <translation>A5 οριζόντιο</translation>
    </message>
    <message>
        <source>B5 Size</source>
        <translation>B5</translation>
    </message>
    <message>
        <source>Full Size</source>
        <translation>Πλήρες μέγεθος</translation>
    </message>
    <message>
        <source>Letter Size</source>
        <translation>Letter</translation>
    </message>
    <message>
        <source>Business Card Size</source>
        <translation>Επαγγελματική κάρτα</translation>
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
        <translation>Προσαρμοσμένο</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Επαναφορά</translation>
    </message>
    <message>
        <source>Quick Settings</source>
        <translation>Γρήγορες ρυθμίσεις</translation>
    </message>
    <message>
        <source>Default All</source>
        <translation>Όλα προεπιλογή</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Χωρίς τίτλο</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Λεπτομέρειες</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Αποθήκευση</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Διαγραφή</translation>
    </message>
    <message>
        <source>WARNNING_MAXCOUNT</source>
        <translation>Έχει συμπληρωθεί ο μέγιστος αριθμός γρήγορων ρυθμίσεων. Διαγράψτε μία πριν αποθηκεύσετε άλλη.</translation>
    </message>
    <message>
        <source>WARNING_SETTINGCOVER</source>
        <translation>Υπάρχει ήδη γρήγορη ρύθμιση με αυτό το όνομα. Να αντικατασταθεί;</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_UNAMED</source>
        <translation>Εισαγάγετε όνομα για τη γρήγορη ρύθμιση.</translation>
    </message>
    <message>
        <source>WARNING_SET_NAME</source>
        <translation>Εισαγάγετε όνομα για τη γρήγορη ρύθμιση:</translation>
    </message>
    <message>
        <source>POWER_OFF</source>
        <translation>Ο σαρωτής δεν βρέθηκε. Ελέγξτε ότι είναι ενεργοποιημένος και συνδεδεμένος.</translation>
    </message>
    <message>
        <source>Image Process</source>
        <translation>Επεξεργασία εικόνας</translation>
    </message>
    <message>
        <source>Descreen</source>
        <translation>Αφαίρεση ράστερ</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ναι</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Όχι</translation>
    </message>
    <message>
        <source>Fade Correct</source>
        <translation>Διόρθωση ξεθωριάσματος</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Καμία</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Χαμηλή</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Μεσαία</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Υψηλή</translation>
    </message>
    <message>
        <source>Rotation</source>
        <translation>Περιστροφή</translation>
    </message>
    <message>
        <source>No Rotation</source>
        <translation>Χωρίς περιστροφή</translation>
    </message>
    <message>
        <source>90 degrees clockwise</source>
        <translation>90° δεξιόστροφα</translation>
    </message>
    <message>
        <source>90 degrees counterclockwise</source>
        <translation>90° αριστερόστροφα</translation>
    </message>
    <message>
        <source>180 degrees</source>
        <translation>180°</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Φωτεινότητα/αντίθεση</translation>
    </message>
    <message>
        <source>Gamma/Threshold</source>
        <translation>Γάμμα/κατώφλι</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Ιστόγραμμα</translation>
    </message>
    <message>
        <source>Tone Curve</source>
        <translation>Καμπύλη τόνων</translation>
    </message>
    <message>
        <source>Color Channel</source>
        <translation>Κανάλι χρώματος</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Κόκκινο</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Πράσινο</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Μπλε</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Φωτεινότητα</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Αντίθεση</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Προεπιλογές</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Γάμμα</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Κατώφλι</translation>
    </message>
    <message>
        <source>Hist Mean</source>
        <translation>Μέσος όρος</translation>
    </message>
    <message>
        <source>Hist Std Dev</source>
        <translation>Τυπ. απόκλιση</translation>
    </message>
    <message>
        <source>Hist Median</source>
        <translation>Διάμεσος</translation>
    </message>
    <message>
        <source>Hist Pixels</source>
        <translation>Εικονοστοιχεία</translation>
    </message>
    <message>
        <source>Choose Tone Curve</source>
        <translation>Επιλογή καμπύλης τόνων</translation>
    </message>
    <message>
        <source>TC None</source>
        <translation>Καμία</translation>
    </message>
    <message>
        <source>TC Over Exposure</source>
        <translation>Υπερέκθεση</translation>
    </message>
    <message>
        <source>TC Under Exposure</source>
        <translation>Υποέκθεση</translation>
    </message>
    <message>
        <source>TC High Contrast</source>
        <translation>Υψηλή αντίθεση</translation>
    </message>
    <message>
        <source>TC Negative</source>
        <translation>Αρνητικό</translation>
    </message>
    <message>
        <source>Hole Filling</source>
        <translation>Γέμισμα οπών</translation>
    </message>
    <message>
        <source>Unfold</source>
        <translation>Ανάπτυξη</translation>
    </message>
    <message>
        <source>Folding</source>
        <translation>Σύμπτυξη</translation>
    </message>
    <message>
        <source>More Settings</source>
        <translation>Περισσότερες ρυθμίσεις</translation>
    </message>
    <message>
        <source>Image Type</source>
        <translation>Τύπος εικόνας</translation>
    </message>
    <message>
        <source>Varnix KS875 Series TWAIN</source>
        <translation>Varnix KS875 Series TWAIN</translation>
    </message>
    <message>
        <source>VersionInfo</source>
        <translation>Έκδοση:</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>Πνευματικά δικαιώματα © Varnix Co., Ltd. Με την επιφύλαξη παντός δικαιώματος.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Scan Progress</source>
        <translation>Πρόοδος σάρωσης</translation>
    </message>
    <message>
        <source>Scanning</source>
        <translation>Σάρωση</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Άκυρο</translation>
    </message>
    <message>
        <source>MESSAGE_TITLE</source>
        <translation>Μήνυμα</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_PREVIEW</source>
        <translation>Να γίνει απαλοιφή της εικόνας προεπισκόπησης;</translation>
    </message>
    <message>
        <source>OUT_OF_MEMERY</source>
        <translation>Δεν υπάρχει αρκετή μνήμη ή χώρος στον δίσκο για την ολοκλήρωση της σάρωσης.</translation>
    </message>
    <message>
        <source>IMAGE_TOO_LARGE</source>
        <translation>Η εικόνα είναι πολύ μεγάλη. Επιλέξτε μικρότερη περιοχή σάρωσης ή χαμηλότερη ανάλυση.</translation>
    </message>
    <message>
        <source>WARNING_OUTOFRANGE</source>
        <translation>Η τιμή είναι εκτός ορίων.</translation>
    </message>
    <message>
        <source>WARNING_CLEAR_INPUTVALUE</source>
        <translation>Εισαγάγετε μια τιμή.</translation>
    </message>
    <message>
        <source>idcard scan</source>
        <translation>Σάρωση ταυτότητας</translation>
    </message>
    <message>
        <source>page updown</source>
        <translation>Σελίδα πάνω/κάτω</translation>
    </message>
    <message>
        <source>half page leftright</source>
        <translation>Μισή σελίδα αριστερά/δεξιά</translation>
    </message>
    <message>
        <source>half page updown</source>
        <translation>Μισή σελίδα πάνω/κάτω</translation>
    </message>
    <message>
        <source>A5 long side</source>
        <translation>Μεγάλη πλευρά A5</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Αυτόματη περικοπή</translation>
    </message>
    <message>
        <source>Auto Deskew</source>
        <translation>Αυτόματη ευθυγράμμιση</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Πάνω</translation>
    </message>
    <message>
        <source>Bottom</source>
        <translation>Κάτω</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Αριστερά</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Δεξιά</translation>
    </message>
    <message>
        <source>Side by Side Scan</source>
        <translation>Σάρωση δίπλα-δίπλα</translation>
    </message>
    <message>
        <source>Scanning Assistant</source>
        <translation>Βοηθός σάρωσης</translation>
    </message>
    <message>
        <source>Connetion Type</source>
        <translation>Τύπος σύνδεσης</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Κείμενο</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Εικόνα</translation>
    </message>
    <message>
        <source>Text and Image</source>
        <translation>Κείμενο και εικόνα</translation>
    </message>
    <message>
        <source>Noise Optimization</source>
        <translation>Βελτιστοποίηση θορύβου</translation>
    </message>
    <message>
        <source>Edge Whitening</source>
        <translation>Λεύκανση άκρων</translation>
    </message>
    <message>
        <source>USB Port</source>
        <translation>Θύρα USB</translation>
    </message>
    <message>
        <source>Link Scanner</source>
        <translation>Σύνδεση σαρωτή</translation>
    </message>
    <message>
        <source>Auto Document Feeder(Manual Duplex)</source>
        <translation>Αυτόματος τροφοδότης εγγράφων (χειροκίνητη διπλή όψη)</translation>
    </message>
    <message>
        <source>Auto Source</source>
        <translation>Αυτόματη πηγή</translation>
    </message>
    <message>
        <source>Auto Color</source>
        <translation>Αυτόματο χρώμα</translation>
    </message>
    <message>
        <source>A4 Long</source>
        <translation>A4 μακρύ</translation>
    </message>
    <message>
        <source>A3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>A5 Long</source>
        <translation>A5 μακρύ</translation>
    </message>
    <message>
        <source>B5 Long</source>
        <translation>B5 μακρύ</translation>
    </message>
    <message>
        <source>Letter Long</source>
        <translation>Letter μακρύ</translation>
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
        <translation>16K μακρύ</translation>
    </message>
    <message>
        <source>Statement</source>
        <translation>Statement</translation>
    </message>
    <message>
        <source>Statement Long</source>
        <translation>Statement μακρύ</translation>
    </message>
    <message>
        <source>ISO B5</source>
        <translation>ISO B5</translation>
    </message>
    <message>
        <source>ISO B5 Long</source>
        <translation>ISO B5 μακρύ</translation>
    </message>
    <message>
        <source>Executive</source>
        <translation>Executive</translation>
    </message>
    <message>
        <source>Executive Long</source>
        <translation>Executive μακρύ</translation>
    </message>
    <message>
        <source>Oficio</source>
        <translation>Oficio</translation>
    </message>
    <message>
        <source>Auto ADF Size</source>
        <translation>Αυτόματο μέγεθος τροφοδότη</translation>
    </message>
    <message>
        <source>ERROR_INTERNAL</source>
        <translation>Παρουσιάστηκε εσωτερικό σφάλμα.</translation>
    </message>
    <message>
        <source>WARMING_UP</source>
        <translation>Ο σαρωτής προθερμαίνεται. Περιμένετε και δοκιμάστε ξανά.</translation>
    </message>
    <message>
        <source>MFP_IN_USE</source>
        <translation>Ο σαρωτής χρησιμοποιείται. Δοκιμάστε ξανά αργότερα.</translation>
    </message>
    <message>
        <source>OPEN_DEVICE_FAIL</source>
        <translation>Δεν ήταν δυνατό το άνοιγμα του σαρωτή.</translation>
    </message>
    <message>
        <source>PAPER_JAM</source>
        <translation>Εμπλοκή χαρτιού. Αφαιρέστε το χαρτί που έχει εμπλακεί και δοκιμάστε ξανά.</translation>
    </message>
    <message>
        <source>PAPER_EMPTY</source>
        <translation>Δεν υπάρχει χαρτί στον τροφοδότη εγγράφων.</translation>
    </message>
    <message>
        <source>NET_INTRP</source>
        <translation>Η σύνδεση δικτύου διακόπηκε.</translation>
    </message>
    <message>
        <source>USB_INTRP</source>
        <translation>Η σύνδεση USB διακόπηκε.</translation>
    </message>
    <message>
        <source>TIMEOUT</source>
        <translation>Ο σαρωτής δεν απάντησε έγκαιρα.</translation>
    </message>
    <message>
        <source>ACCESS_ERROR</source>
        <translation>Δεν είναι δυνατή η πρόσβαση στον σαρωτή.</translation>
    </message>
    <message>
        <source>DRIVER_ERROR</source>
        <translation>Παρουσιάστηκε σφάλμα προγράμματος οδήγησης.</translation>
    </message>
    <message>
        <source>BUTTON_SCAN</source>
        <translation>Ξεκίνησε σάρωση από τον πίνακα του σαρωτή.</translation>
    </message>
    <message>
        <source>ADF_COVER_UP</source>
        <translation>Το κάλυμμα του τροφοδότη είναι ανοιχτό. Κλείστε το και δοκιμάστε ξανά.</translation>
    </message>
    <message>
        <source>ADF_NOT_CONNECTED</source>
        <translation>Ο τροφοδότης εγγράφων δεν είναι συνδεδεμένος.</translation>
    </message>
    <message>
        <source>NETWORK_OFF</source>
        <translation>Ο σαρωτής δεν είναι προσβάσιμος στο δίκτυο. Ελέγξτε τη σύνδεση δικτύου.</translation>
    </message>
    <message>
        <source>Panelscan Canceled</source>
        <translation>Η σάρωση ακυρώθηκε στον σαρωτή.</translation>
    </message>
    <message>
        <source>unsupport paper size</source>
        <translation>Ο σαρωτής δεν υποστηρίζει αυτό το μέγεθος χαρτιού.</translation>
    </message>
    <message>
        <source>FB cover open</source>
        <translation>Το κάλυμμα του σαρωτή είναι ανοιχτό. Κλείστε το και δοκιμάστε ξανά.</translation>
    </message>
    <message>
        <source>Unsupport ADF</source>
        <translation>Ο σαρωτής δεν διαθέτει τροφοδότη εγγράφων.</translation>
    </message>
    <message>
        <source>Scanner Not Ready</source>
        <translation>Ο σαρωτής δεν είναι έτοιμος.</translation>
    </message>
    <message>
        <source>SCAN BE DISABLE</source>
        <translation>Η σάρωση είναι απενεργοποιημένη στον σαρωτή.</translation>
    </message>
    <message>
        <source>MISS PICK</source>
        <translation>Ο τροφοδότης δεν τράβηξε το χαρτί. Τοποθετήστε ξανά το χαρτί και δοκιμάστε ξανά.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Σελίδα</translation>
    </message>
    <message>
        <source>Image Size</source>
        <translation>Μέγεθος εικόνας</translation>
    </message>
    <message>
        <source>Image Space</source>
        <translation>Έκταση εικόνας</translation>
    </message>
    <message>
        <source>Orientation</source>
        <translation>Προσανατολισμός</translation>
    </message>
    <message>
        <source>Orientation Up</source>
        <translation>Πάνω</translation>
    </message>
    <message>
        <source>Orientation Left</source>
        <translation>Αριστερά</translation>
    </message>
    <message>
        <source>Blank Page</source>
        <translation>Παράλειψη κενών σελίδων</translation>
    </message>
    <message>
        <source>Fill Hole</source>
        <translation>Γέμισμα οπών</translation>
    </message>
    <message>
        <source>Remove Background</source>
        <translation>Αφαίρεση φόντου</translation>
    </message>
    <message>
        <source>Halftone</source>
        <translation>Ημιτονικό</translation>
    </message>
    <message>
        <source>USB_TO_USE</source>
        <translation>Χρήση USB</translation>
    </message>
    <message>
        <source>NETWORK_AUTO_SEARCH</source>
        <translation>Αυτόματη αναζήτηση στο δίκτυο</translation>
    </message>
    <message>
        <source>MANUAL_INPUT</source>
        <translation>Χειροκίνητη εισαγωγή διεύθυνσης</translation>
    </message>
    <message>
        <source>REFRESH</source>
        <translation>Ανανέωση</translation>
    </message>
    <message>
        <source>NETWORK_SEARCHING</source>
        <translation>Αναζήτηση στο δίκτυο...</translation>
    </message>
    <message>
        <source>next</source>
        <translation>Επόμενο</translation>
    </message>
    <message>
        <source>turn over the IDCard</source>
        <translation>Γυρίστε την ταυτότητα πάνω στο τζάμι για να σαρωθεί η πίσω όψη.</translation>
    </message>
</context>
</TS>
