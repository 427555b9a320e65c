/* Product module of the QD7176 series: the communication framework loads this
 * shared library from its module folder and calls the four exports below to
 * learn how long the printer's information records are and to turn such a
 * record into JSON text.
 *
 * The module keeps no state between calls; every export may be called from any
 * thread, also at the same time.
 *
 * Ownership of the decoded text: module_parse_information stores in *out a
 * NUL-terminated text allocated with the array form of operator new
 * (new char[length + 1]). The caller owns it and must release it with the
 * array form of delete:
 *
 *     char* text = nullptr;               // set it: failures may leave it alone
 *     module_parse_information(1, record, &text, config);
 *     ...
 *     delete[] text;                      // not free(), not plain delete
 *
 * A C caller cannot run delete[]; the framework that loads the module is C++.
 */
#ifndef TOOLS_INFOMODULE_MODULE_MAIN_H
#define TOOLS_INFOMODULE_MODULE_MAIN_H

#if defined(__GNUC__)
#define INFOMODULE_EXPORT __attribute__((visibility("default")))
#else
#define INFOMODULE_EXPORT
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    /* Record types of the exports. Types 2 and 3 are known to the framework but
     * not decoded by this module. */
    enum
    {
        PRINTER_STATIC_INFO_TYPE = 0,  /* PRINTER_STATIC_INFO, 320 bytes */
        PRINTER_DYNAMIC_INFO_TYPE = 1, /* PRINTER_DYNAMIC_INFO, 392 bytes */
    };

    /* The host's configuration record of the printer. Its layout is the host's;
     * the module reads only the NUL-terminated colour-type text ("CMYK", "K")
     * that starts at byte PRINTER_CONFIG_COLOR_TYPE_OFFSET. */
    typedef struct PRINTER_CONFIG PRINTER_CONFIG;
#define PRINTER_CONFIG_COLOR_TYPE_OFFSET 96

    /* Bytes of a record of the given type: 320 for type 0, 392 for type 1, -1 for
     * any other type. */
    INFOMODULE_EXPORT int module_get_printer_info_size(int type);

    /* Decodes one information record into unformatted JSON text.
     *
     * record must hold at least module_get_printer_info_size(type) bytes (all
     * numbers little-endian); the module never reads beyond that many bytes.
     * config (may be null) is read only for type 1.
     *
     * Returns 0 for types 0 and 1 and for unknown types (which do nothing), 1 for
     * types 2 and 3 (which do nothing). For types 0 and 1 *out becomes the text as
     * described above, or null when no text could be made (out of memory). When
     * record or out is null, or the JSON object cannot even be created, *out is
     * left as the caller set it. */
    INFOMODULE_EXPORT int module_parse_information(unsigned int type, const void* record,
                                                   char** out, const PRINTER_CONFIG* config);

    /* This module names no ACL command: always 0. */
    INFOMODULE_EXPORT int module_get_acl_cmd_id(void);

    /* This module decodes no ACL reply: always -1. Whatever arguments a host passes
     * are ignored (harmless in the C calling convention). */
    INFOMODULE_EXPORT int module_parse_acl_info(void);

#ifdef __cplusplus
}
#endif

#endif
