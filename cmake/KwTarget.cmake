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
