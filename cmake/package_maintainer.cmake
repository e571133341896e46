# lurdek_package_maintainer(OUT NAME EMAIL): "NAME <EMAIL>" for the Debian control data and changelog;
# stops the configuration with a clear message when either could not stand in that field.
function(lurdek_package_maintainer out name email)
  if(NOT name MATCHES "^[^<>,@\n\t]*[^<>,@\n\t ]$" OR name MATCHES "^ ")
    message(FATAL_ERROR "LURDEK_PACKAGE_MAINTAINER_NAME '${name}' must be a name without <, >, comma or @")
  endif()
  if(NOT email MATCHES "^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
    message(FATAL_ERROR "LURDEK_PACKAGE_MAINTAINER_EMAIL '${email}' is not an e-mail address like name@example.org")
  endif()
  set(${out} "${name} <${email}>" PARENT_SCOPE)
endfunction()
