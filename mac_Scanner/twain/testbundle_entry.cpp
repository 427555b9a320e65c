// The data source's own entry under another name, for the test build, whose
// DS_Entry (testbundle.cpp) applies the test setup first and then calls it.
#define DS_Entry VXTwaindsProduct_DS_Entry
#include "mac_Scanner/twain/main.cpp"
