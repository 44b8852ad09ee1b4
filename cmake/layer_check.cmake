# The layers as link rules: a core library (a target named *_core) holds plain
# values in, data out and links Qt Core at most, never Qt Gui or Qt Widgets; a
# render library (*_render) draws into images and files and never links Qt
# Widgets. lumbrith_check_layers() walks the link libraries of every such
# target, its own and those of everything it links, to any depth, and stops
# the configure step with the chain of links that breaks the rule.

# Every target defined in `dir` and the folders below it.
function(_lumbrith_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _lumbrith_targets_below("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets that `target` links directly: its own link libraries and those
# it passes on, with $<LINK_ONLY:...> (the private links of a static library)
# unwrapped. Other generator expressions and plain file or flag entries are
# not targets and are left out.
function(_lumbrith_direct_links target out)
  get_target_property(imported ${target} IMPORTED)
  set(items "")
  if(NOT imported)
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND items ${own})
    endif()
  endif()
  get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
  if(passed)
    list(APPEND items ${passed})
  endif()
  set(links "")
  foreach(item IN LISTS items)
    if(item MATCHES "^\\$<LINK_ONLY:([^>]+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(NOT item MATCHES "^\\$<" AND TARGET "${item}")
      get_target_property(aliased "${item}" ALIASED_TARGET)
      if(aliased)
        set(item "${aliased}")
      endif()
      list(APPEND links "${item}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# FATAL_ERROR when `target` reaches one of `forbidden` through its links; the
# message names the rule and the chain from the target to the forbidden one.
function(_lumbrith_check_target target rule forbidden)
  set(seen ${target})
  set(queue ${target})
  set(path_${target} ${target})
  while(queue)
    list(POP_FRONT queue current)
    _lumbrith_direct_links(${current} links)
    foreach(link IN LISTS links)
      if(link IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${link})
      set(path_${link} "${path_${current}} -> ${link}")
      if(link IN_LIST forbidden)
        message(FATAL_ERROR "Layer check: ${target} ${rule}, but links ${link}:\n  ${path_${link}}\n"
                            "Move the code that needs ${link} into a render or window library.")
      endif()
      list(APPEND queue ${link})
    endforeach()
  endwhile()
endfunction()

# Checks every *_core and *_render target of the project.
function(lumbrith_check_layers)
  _lumbrith_targets_below("${PROJECT_SOURCE_DIR}" targets)
  set(checked 0)
  foreach(target IN LISTS targets)
    if(target MATCHES "_core$")
      _lumbrith_check_target(${target} "is a core library (Qt Core at most)"
                             "Qt6::Widgets;Qt6::Gui;Qt::Widgets;Qt::Gui")
      math(EXPR checked "${checked} + 1")
    elseif(target MATCHES "_render$")
      _lumbrith_check_target(${target} "is a render library (no widgets)" "Qt6::Widgets;Qt::Widgets")
      math(EXPR checked "${checked} + 1")
    endif()
  endforeach()
  message(STATUS "Layer check: ${checked} core and render libraries link no layer above their own")
endfunction()
