// Mesa's DRI driver leaks two small blocks on a context's first draw and is unloaded before the leak
// report, which then cannot name its frames. Sanitizer builds keep the driver loaded and suppress its
// leaks, and nothing else's.
#if defined(__SANITIZE_ADDRESS__)

#include <dlfcn.h>

#include <initializer_list>

extern "C" const char* __lsan_default_suppressions() { return "leak:_dri.so\n"; }

namespace {

struct KeepDriverLoaded {
    KeepDriverLoaded()
    {
        // Every Mesa driver name is a link to one library, so pinning one pins whichever Mesa picks.
        for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib64/dri/swrast_dri.so",
                                 "/usr/lib/dri/swrast_dri.so"})
            if (dlopen(path, RTLD_NOW | RTLD_NODELETE) != nullptr) break;
    }
} keepDriverLoaded;

} // namespace

#endif
