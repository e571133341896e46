# Loaded by CPack before it builds the package: the control data from the program's configuration.
include("${CPACK_LURDEK_PACKAGE_FACTS_FILE}")
execute_process(COMMAND "${LURDEK_PACKAGE_FACTS_TOOL}" OUTPUT_VARIABLE facts RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the package facts could not be read from ${LURDEK_PACKAGE_FACTS_TOOL} (${status})")
endif()
string(REPLACE "\n" ";" lines "${facts}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([a-z_]+)=(.+)$")
    set(fact_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
foreach(key package_name version description)
  if(NOT DEFINED fact_${key})
    message(FATAL_ERROR "the package facts lack ${key}")
  endif()
endforeach()

set(CPACK_PACKAGE_NAME "${fact_package_name}")
set(CPACK_DEBIAN_PACKAGE_NAME "${fact_package_name}")
set(CPACK_PACKAGE_VERSION "${fact_version}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${fact_version}")
if(NOT fact_package_name STREQUAL CPACK_LURDEK_PACKAGE_NAME)
  message(FATAL_ERROR "the configuration names the package ${fact_package_name}, "
                      "cmake/install.cmake installs its documents for ${CPACK_LURDEK_PACKAGE_NAME}")
endif()
# The maintainer is a build setting (LURDEK_PACKAGE_MAINTAINER_NAME and _EMAIL, cmake/install.cmake).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${fact_description}")

# The long description is the AppStream file's, so that software centres and apt say the same.
include("${CMAKE_CURRENT_LIST_DIR}/appstream_description.cmake")
lurdek_appstream_description(long_description "${CPACK_LURDEK_METAINFO}" 72)
# CPack puts the summary on the first line itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${long_description}")

