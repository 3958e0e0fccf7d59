// The start-up of a plain image host, the peer of ours: a program that loads
// the OpenCV core and image-processing libraries (which every host of ours
// loads too, through the image layer) and leaves.
#include <dlfcn.h>
#include <cstdio>
#include <initializer_list>

int main()
{
    for(const char* library : {"libopencv_core.so.406", "libopencv_imgproc.so.406"}) {
        if(::dlopen(library, RTLD_NOW | RTLD_LOCAL) == nullptr) {
            std::fprintf(stderr, "%s\n", ::dlerror());
            return 1;
        }
    }
    return 0;
}
