# Run as a script (cmake -DTTL=<bundle>/dsp.ttl -P Lv2ScalePoints.cmake) after the framework has written the LV2
# bundle's description. The framework gives each menu entry (lv2:scalePoint) of a discrete parameter the entry's
# normalised position, 0 .. 1, while the parameter takes plain values, a choice's index: a host's menu entry would set
# another choice than the one it names ("Band Pass", 1, is "High Pass" of a filter type ranging 0 .. 2). Entry i of n
# is rewritten to the plain value minimum + i * (maximum - minimum) / (n - 1). A description whose entries already hold
# plain values is left as it is, so the script may run twice; any other description stops the build.

if (NOT TTL OR NOT EXISTS "${TTL}")
    message (FATAL_ERROR "Lv2ScalePoints: no description at '${TTL}'")
endif ()

file (READ "${TTL}" original)

# The text is handled as a CMake list of paragraphs, which would split at every ';' and keep bracketed runs whole:
# both stand for themselves only once the list is joined again.
string (ASCII 1 semicolon)
string (ASCII 2 openBracket)
string (ASCII 3 closeBracket)
string (REPLACE ";" "${semicolon}" text "${original}")
string (REPLACE "[" "${openBracket}" text "${text}")
string (REPLACE "]" "${closeBracket}" text "${text}")

# One paragraph per subject: the framework separates them with an empty line.
string (REPLACE "\n\n" ";" paragraphs "${text}")

set (rewritten)
set (numRewritten 0)

foreach (paragraph IN LISTS paragraphs)
    if (paragraph MATCHES "lv2:scalePoint")
        string (REGEX MATCH "^[^\n]*" subject "${paragraph}")

        set (integer "^-?[0-9]+$")
        if (NOT paragraph MATCHES "lv2:minimum ([^ \t\n${semicolon}]+)")
            message (FATAL_ERROR "Lv2ScalePoints: ${subject} has menu entries but no minimum")
        endif ()
        set (minimum "${CMAKE_MATCH_1}")
        if (NOT paragraph MATCHES "lv2:maximum ([^ \t\n${semicolon}]+)")
            message (FATAL_ERROR "Lv2ScalePoints: ${subject} has menu entries but no maximum")
        endif ()
        set (maximum "${CMAKE_MATCH_1}")

        # Piece 0 is what comes before the first entry's value; piece i begins with entry i - 1's value.
        string (REPLACE "rdf:value " ";" pieces "${paragraph}")
        list (LENGTH pieces numPieces)
        math (EXPR numPoints "${numPieces} - 1")

        if (NOT minimum MATCHES "${integer}" OR NOT maximum MATCHES "${integer}" OR numPoints LESS 2)
            message (FATAL_ERROR "Lv2ScalePoints: ${subject}: ${numPoints} entries on ${minimum} .. ${maximum}")
        endif ()

        math (EXPR span "${maximum} - ${minimum}")
        math (EXPR lastPoint "${numPoints} - 1")
        math (EXPR step "${span} / ${lastPoint}")
        math (EXPR check "${step} * ${lastPoint}")
        if (NOT check EQUAL span)
            message (FATAL_ERROR "Lv2ScalePoints: ${subject}: ${numPoints} entries do not divide ${minimum} .. ${maximum}")
        endif ()

        list (GET pieces 0 result)
        foreach (point RANGE ${lastPoint})
            math (EXPR index "${point} + 1")
            list (GET pieces ${index} piece)
            string (FIND "${piece}" " " end)
            string (SUBSTRING "${piece}" 0 ${end} written)
            string (SUBSTRING "${piece}" ${end} -1 rest)
            math (EXPR plain "${minimum} + ${point} * ${step}")

            # The framework's normalised position: 0 first, 1 last, in between for the others.
            if (point EQUAL 0)
                set (normalised FALSE)
                if (written EQUAL 0)
                    set (normalised TRUE)
                endif ()
            elseif (point EQUAL lastPoint)
                set (normalised FALSE)
                if (written EQUAL 1)
                    set (normalised TRUE)
                endif ()
            elseif (written GREATER 0 AND written LESS 1)
                set (normalised TRUE)
            else ()
                set (normalised FALSE)
            endif ()

            if (NOT normalised AND NOT written EQUAL plain)
                message (FATAL_ERROR "Lv2ScalePoints: ${subject}: entry ${point} holds ${written}, "
                                     "neither its position on 0 .. 1 nor its value ${plain}")
            endif ()

            string (APPEND result "rdf:value ${plain}${rest}")
        endforeach ()

        set (paragraph "${result}")
        math (EXPR numRewritten "${numRewritten} + 1")
    endif ()

    list (APPEND rewritten "${paragraph}")
endforeach ()

list (JOIN rewritten "\n\n" text)
string (REPLACE "${semicolon}" ";" text "${text}")
string (REPLACE "${openBracket}" "[" text "${text}")
string (REPLACE "${closeBracket}" "]" text "${text}")

if (NOT text STREQUAL original)
    file (WRITE "${TTL}" "${text}")
endif ()

message (STATUS "Lv2ScalePoints: menu entries of ${numRewritten} parameters hold plain values in ${TTL}")
