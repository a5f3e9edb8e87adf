// Read before each of JUCE's sources in the 32-bit MinGW build only. There
// JUCE names COM interface ids through a template of its own that takes a
// type, while MinGW's IID_PPV_ARGS hands it an expression; this one hands it
// the interface's type. The Windows headers are read first here with the
// settings JUCE reads them with.
#pragma once

#ifdef __cplusplus
#ifndef STRICT
#define STRICT 1
#endif
#define UNICODE 1
#define _UNICODE 1
#include <type_traits>

#include <windows.h>
#include <objbase.h>

#undef IID_PPV_ARGS
#define IID_PPV_ARGS(ppType)                                                                  \
    __uuidof(std::remove_pointer_t<std::remove_pointer_t<decltype(ppType)>>),                 \
        IID_PPV_ARGS_Helper(ppType)
#endif
