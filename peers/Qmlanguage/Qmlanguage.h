/* Qmlanguage: converts Chinese text between the simplified GB2312 character set (code page 936,
 * GBK) and the traditional BIG5 character set (code page 950). The module loads the library by
 * name at run time and looks the entry points up by the names declared here.
 *
 * Characters: the conversion is phrase-aware (OpenCC's Taiwan-standard tables), so the length of
 * the text may change. Each character of the result is, in this order of preference:
 *   1. the converted character, when the target set encodes it;
 *   2. otherwise the original character, when the target set encodes it;
 *   3. otherwise "?".
 * Bytes that are not a character of the source set also become "?". A character never makes a
 * call fail and never costs the characters around it. ASCII passes unchanged.
 *
 * Ownership: every function returns a text that belongs to the library. It stays valid until the
 * next call of any function of this library on the same thread; copy it before calling again and
 * never free it. Each thread has its own result buffer and its own converters, so the functions
 * may be called from several threads at once. Passing a text that the library returned earlier
 * on the same thread as the input is allowed.
 *
 * A null input gives an empty text. When the OpenCC configuration cannot be opened, the text is
 * only re-encoded (characters the two sets share pass; the rest follow the rules above). When
 * memory runs out the result is an empty text.
 */
#ifndef QMLANGUAGE_H
#define QMLANGUAGE_H

#if defined(QMLANGUAGE_BUILD)
#define QMLANGUAGE_API __attribute__((visibility("default")))
#else
#define QMLANGUAGE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The type of every entry point, for a loader that looks them up by name. */
typedef const char* (*QmlanguageConvertFn)(const char* text);

/* GB2312 text to the same characters in BIG5. */
QMLANGUAGE_API const char* GBtoBIG5(const char* gbText);
/* BIG5 text to the same characters in GB2312. */
QMLANGUAGE_API const char* BIG5toGB(const char* big5Text);
/* The same conversion as GBtoBIG5, under the name some callers look up. */
QMLANGUAGE_API const char* GetBIG5Data(const char* gbText);
/* The same conversion as BIG5toGB, under the name some callers look up. */
QMLANGUAGE_API const char* GetGBData(const char* big5Text);

#ifdef __cplusplus
}
#endif

#endif /* QMLANGUAGE_H */
