# Included at the end of the host project's project() call: at the end of the host's
# own folder, writes the targets that the car's folders define to car-targets.txt in
# the build folder, as a list.
set(car_targets "${CMAKE_BINARY_DIR}/car-targets.txt")

function(list_targets dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  file(APPEND "${car_targets}" "${targets};")
  foreach(subdirectory IN LISTS subdirectories)
    list_targets("${subdirectory}")
  endforeach()
endfunction()

function(list_car_targets)
  file(WRITE "${car_targets}" "")
  get_property(car_dirs DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY SUBDIRECTORIES)
  foreach(dir IN LISTS car_dirs)
    list_targets("${dir}")
  endforeach()
endfunction()

cmake_language(DEFER CALL list_car_targets)
