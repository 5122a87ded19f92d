#!/bin/sh
# A dfu-util 0.11 run over a DfuSe device for the benchmarks, without the device's pace: the same
# messages, one write each, with $ZARVO_UTIL_LINES progress bars in all (Erase, then Download) for
# the file given after -D, as fast as the shell can write them. When $ZARVO_UTIL_TIMING names a
# file, the run's own duration in nanoseconds goes there: a reader that does not keep up shows as
# a longer run, since every write waits for room in the pipe.
start=$(date +%s%N)
lines=${ZARVO_UTIL_LINES:-400}

file=
while [ $# -gt 0 ]; do
    [ "$1" = "-D" ] && file=$2
    shift
done
size=$(wc -c < "$file" | tr -d ' ') || exit 66

printf 'dfu-util 0.11\n\nCopyright 2005-2009 Weston Schmidt, Harald Welte and OpenMoko Inc.\nCopyright 2010-2021 Tormod Volden and Stefan Schmidt\nThis program is Free Software and has ABSOLUTELY NO WARRANTY\nPlease report bugs to http://sourceforge.net/p/dfu-util/tickets/\n\n'
printf 'Opening DFU capable USB device...\n'
printf 'Device ID 0483:df11\n'
printf 'Device DFU version 011a\n'
printf 'Claiming USB DFU Interface...\n'
printf 'Setting Alternate Interface #0 ...\n'
printf 'Determining device status...\n'
printf 'DFU state(2) = dfuIDLE, status(0) = No error condition is present\n'
printf 'DFU mode device DFU version 011a\n'
printf 'Device returned transfer size 2048\n'
printf 'DfuSe interface name: "Internal Flash  "\n'
printf 'Downloading element to address = 0x08000000, size = %d\n' "$size"

full='========================='
empty='                         '
steps=$((lines / 2))
for desc in 'Erase   ' 'Download'; do
    i=1
    while [ $i -le $steps ]; do
        cells=$((25 * i / steps))
        printf '\r%s\t[%.*s%.*s] %3d%% %12d bytes' "$desc" $cells "$full" $((25 - cells)) "$empty" \
            $((100 * i / steps)) $((size * i / steps))
        i=$((i + 1))
    done
    printf '\n%s done.\n' "$desc"
done
printf 'File downloaded successfully\r\n'
printf 'Submitting leave request...'

if [ -n "$ZARVO_UTIL_TIMING" ]; then
    end=$(date +%s%N)
    echo $((end - start)) > "$ZARVO_UTIL_TIMING"
fi
exit 0
