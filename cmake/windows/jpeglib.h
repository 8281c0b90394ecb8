// JUCE's JPEG loader includes <jpeglib.h> inside its own namespace and then names that
// namespace's `boolean`. Under MinGW, libjpeg leaves `boolean` to <rpcndr.h> at global scope
// when that header has been read, so it is declared here again, in the including scope, with
// the type the library was built with.
#include_next <jpeglib.h>

#ifdef __cplusplus
typedef unsigned char boolean;
#endif
