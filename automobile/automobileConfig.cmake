# The car's CMake package. It needs nothing beyond the C++ standard library, so it
# only brings in the exported target automobile::automobile.
include("${CMAKE_CURRENT_LIST_DIR}/automobileTargets.cmake")
