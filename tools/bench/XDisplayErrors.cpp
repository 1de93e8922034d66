// Kept apart from the framework's headers, whose names clash with Xlib's.
#if defined (__linux__)
 #include <X11/Xlib.h>

void ignoreXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
#else
void ignoreXErrors() {}
#endif
