#include "file/ParamFile.h"

#include <cstdio>

#include "file/ArchiveCodec.h"
#include "model/FieldValue.h"
#include "model/GridLayout.h"
#include "model/ModuleCatalogue.h"
#include "text/FileMsg.h"

namespace {

enum class Kind { Int, Float, Text };

struct FileField {
    FieldRef field;
    Kind kind;
};

// The ten fields every file starts with.
const std::vector<FileField>& CommonFields() {
    static const std::vector<FileField> f = {
        {field::address, Kind::Int},        {field::speed, Kind::Text},
        {field::parity, Kind::Text},        {field::stopBits, Kind::Text},
        {field::protocol, Kind::Text},      {field::dconChecksum, Kind::Text},
        {field::watchdog, Kind::Text},      {field::watchdogTimeout, Kind::Float},
        {field::watchdogReset, Kind::Text}, {field::moduleType, Kind::Int},
    };
    return f;
}

// The fields after the common part, by type code; none for a code outside the six.
std::vector<FileField> TypeFields(int type) {
    const std::optional<ModuleFamily> family = ModuleFamilyOf(type);
    if (!family) return {};
    const std::vector<FileField> filters = {{field::filterZero, Kind::Int}, {field::filterOne, Kind::Int}};
    std::vector<FileField> f;
    switch (*family) {
        case ModuleFamily::Mixed:
            f = filters;
            for (FieldRef r : {field::out1PowerOn, field::out2PowerOn, field::out1Safe, field::out2Safe}) {
                f.push_back({r, Kind::Text});
            }
            break;
        case ModuleFamily::InputOnly:
            f = filters;
            break;
        case ModuleFamily::OutputOnly:
            for (int n = 0; n < 16; ++n) f.push_back({field::powerOn(n), Kind::Text});
            for (int n = 0; n < 16; ++n) f.push_back({field::safe(n), Kind::Text});
            break;
    }
    return f;
}

void WriteField(ArchiveWriter& w, const ModuleParamRecord& r, const FileField& f) {
    switch (f.kind) {
        case Kind::Int:
            w.writeInt32(r.integer(f.field));
            break;
        case Kind::Float:
            w.writeFloat32(r.real(f.field));
            break;
        case Kind::Text:
            // The speed may be held as a number (as the search finds it); the file holds text.
            w.writeText(f.field == field::speed ? ValueAsText(r.at(f.field)) : r.text(f.field));
            break;
    }
}

// The other tool's time-out item refuses 26 s and above (its range test reads the integer part).
constexpr float kOtherToolTimeoutEnd = 26.0f;

// Longer than any option text by far; a longer text cannot be a valid value, so the reader
// refuses it before it converts (or allocates) anything.
constexpr std::uint64_t kMaxTextUnits = 4096;

std::string DamageText(const ArchiveReader& in, const std::string& name, bool atFieldStart) {
    switch (in.error()) {
        case ArchiveError::End:
            return Text(atFieldStart ? FileMsg::EndsBeforeField : FileMsg::EndsInsideField, name);
        case ArchiveError::LengthPastEnd:
            return Text(FileMsg::TextPastEnd, name, in.textLength());
        case ArchiveError::TooLong:
            return Text(FileMsg::TextTooLong, name, in.textLength());
        case ArchiveError::BadUtf16:
            return Text(FileMsg::BadUtf16, name);
        case ArchiveError::BadCp1251:
            return Text(FileMsg::BadCp1251, name);
        case ArchiveError::None:
            break;
    }
    return Text(FileMsg::Damaged);
}

bool ReadField(ArchiveReader& in, ModuleParamRecord& r, const FileField& f, std::string& error) {
    bool ok = false;
    switch (f.kind) {
        case Kind::Int: {
            std::int32_t v = 0;
            ok = in.readInt32(v);
            if (ok) r.at(f.field) = v;
            break;
        }
        case Kind::Float: {
            float v = 0;
            ok = in.readFloat32(v);
            if (ok) r.at(f.field) = v;
            break;
        }
        case Kind::Text: {
            std::string v;
            ok = in.readText(v);
            if (ok) r.at(f.field) = std::move(v);
            break;
        }
    }
    if (!ok) {
        const bool atStart = in.error() == ArchiveError::End && in.remaining() == 0;
        error = DamageText(in, FieldName(f.field), atStart);
    }
    return ok;
}

// The one check of both directions: each value within its options or range, numbers kept
// rounded to what their grid item shows.
bool CheckFields(ModuleParamRecord& r, const std::vector<FieldRef>& fields, std::string& error) {
    for (FieldRef f : fields) {
        std::string why;
        ParamValue value = r.at(f);
        // The speed may be held as a number; the file holds (and the check reads) its text.
        if (f == field::speed && std::holds_alternative<std::int32_t>(value)) value = ValueAsText(value);
        if (!NormalizeFieldValue(f, value, why)) {
            error = Text(FileMsg::InvalidValue, FieldName(f), why);
            return false;
        }
        if (f != field::speed) r.at(f) = std::move(value);
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> SerializeRecord(const ModuleParamRecord& record) {
    ArchiveWriter w;
    for (const FileField& f : CommonFields()) WriteField(w, record, f);
    for (const FileField& f : TypeFields(record.moduleTypeCode())) WriteField(w, record, f);
    return w.take();
}

bool DeserializeRecord(const std::uint8_t* data, std::size_t size, ModuleParamRecord& record,
                       std::string& error, std::vector<std::string>* notices) {
    // Read into a copy: the fields the file does not carry keep the record's values, and a
    // failure anywhere leaves the record as it was.
    ModuleParamRecord copy = record;
    ArchiveReader in(data, size, kMaxTextUnits);
    std::vector<FieldRef> read;
    for (const FileField& f : CommonFields()) {
        if (!ReadField(in, copy, f, error)) return false;
        read.push_back(f.field);
    }
    for (const FileField& f : TypeFields(copy.moduleTypeCode())) {
        if (!ReadField(in, copy, f, error)) return false;
        read.push_back(f.field);
    }
    // Whatever follows the last field is not ours to read.
    std::vector<std::string> found;
    const GridItemSpec* item = NumberItemOf(field::watchdogTimeout);
    if (const float t = copy.real(field::watchdogTimeout);
        item && !FitNumber(*item, t) && t > kMaxWatchdogTimeout && t < kOtherToolTimeoutEnd) {
        copy.at(field::watchdogTimeout) = kMaxWatchdogTimeout;
        char text[64];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(t));
        found.push_back(Text(FileMsg::TimeoutClamped, item->name, text));
    }
    if (!CheckFields(copy, read, error)) return false;
    record = std::move(copy);
    if (notices) notices->insert(notices->end(), found.begin(), found.end());
    return true;
}

bool PrepareRecordForFile(const ModuleParamRecord& record, ModuleParamRecord& prepared, std::string& error) {
    ModuleParamRecord copy = record;
    std::vector<FieldRef> fields;
    for (const FileField& f : CommonFields()) fields.push_back(f.field);
    for (const FileField& f : TypeFields(copy.moduleTypeCode())) fields.push_back(f.field);
    if (!CheckFields(copy, fields, error)) return false;
    prepared = std::move(copy);
    return true;
}
