# Shared target set-up: include root, QCoro's coroutine flags, precompiled headers.
function(kw_setup_target target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
endfunction()

function(kw_precompile target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QObject> <QtCore/QDateTime>
    <QCoro/QCoroTask> <memory> <vector> <functional> <optional> <string>)
endfunction()

# Lays out first, and together, the functions the terminal runs from its
# start to its default charts live (cmake/kwelt_app_startup.order, written by
# scripts/startup-code-order.sh): their pages are then few, and the code the
# start-up never reaches is not read in around them. lld only; names the
# list has and the code no longer has are skipped.
function(kw_order_startup_code target)
  set(order ${PROJECT_SOURCE_DIR}/cmake/kwelt_app_startup.order)
  if(KW_HAS_LLD AND EXISTS ${order})
    target_link_options(${target} PRIVATE "LINKER:--symbol-ordering-file=${order}"
      "LINKER:--no-warn-symbol-ordering")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
endfunction()
