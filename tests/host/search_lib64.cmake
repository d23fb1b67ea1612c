# Included after the host project's project() call: find_package searches PREFIX/lib64,
# as CMake does where lib64 is the 64-bit library folder (Fedora, openSUSE) and not on
# Debian, where it does not.
set_property(GLOBAL PROPERTY FIND_LIBRARY_USE_LIB64_PATHS TRUE)
