/*
 * Turns backup rows into JSON text: BackupIndexJson puts one BackupRowJson object per row, in the
 * order given, into a list under "modules" and ends it with a newline; no rows still give a list.
 */
#include "cli/BackupJson.h"

Json BackupRowJson(const BackupRow& row) {
    JsonObject o;
    o.add("line", row.line)
        .add("address", row.address)
        .add("speed", row.speed)
        .add("protocol", SearchProtocolName(row.protocol))
        .add("name", row.name)
        .add("moduleType", row.moduleType)
        .add("firmware", row.firmware)
        .add("file", row.file)
        .add("result", BackupResultText(row));
    return o.value();
}

std::string BackupIndexJson(const std::vector<BackupRow>& rows) {
    Json list = Json::array();
    for (const BackupRow& row : rows) list.push_back(BackupRowJson(row));
    JsonObject out;
    out.addJson("modules", std::move(list));
    return out.str() + "\n";
}
