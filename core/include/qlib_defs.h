#ifndef KEST_CORE_QLIB_DEFS_H
#define KEST_CORE_QLIB_DEFS_H

// The library's interface is plain C: callers in other languages and the
// appliance's own programs link against these names.
#ifdef __cplusplus
#define QLIB_BEGIN_DECLS extern "C" {
#define QLIB_END_DECLS }
#else
#define QLIB_BEGIN_DECLS
#define QLIB_END_DECLS
#endif

// The name of the current source file without its directories, as the error
// state and log lines record it.
#ifdef __FILE_NAME__
#define QLIB_SOURCE_FILE __FILE_NAME__
#else
#define QLIB_SOURCE_FILE __FILE__
#endif

#define QLIB_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

#endif
