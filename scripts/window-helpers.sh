# Sourced by the scripts that drive the program on an X display.

# frame_of WINDOW: the left, top, width and height on the screen of the frame
# the window manager put around WINDOW.
frame_of() {
    local parent
    parent=$(xwininfo -id "$1" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    xwininfo -id "$parent" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}

# add_history_rows EXPORT ROWS: adds ROWS history rows, five minutes apart, to
# device 03-01 of the bundled sample's plain export, so that a run on it lasts.
add_history_rows() {
    sqlcipher "$1" "WITH RECURSIVE c(i) AS (SELECT 10000 UNION ALL SELECT i + 1 FROM c WHERE i < 10000 + $2)
        INSERT INTO h03i01 (id, his_time, his_recordinterval, his_reason, his_data, his_chan)
        SELECT i, printf('%d年%d月%d日%d时%d分', 2000 + i / 105120, 1 + (i / 8760) % 12, 1 + (i / 288) % 28,
                         (i / 12) % 24, (i % 12) * 5), 300, '定时记录', '7.1;64.3;12.5;99.1', '1;2' FROM c;"
}
