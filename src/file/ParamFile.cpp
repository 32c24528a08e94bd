#include "file/ParamFile.h"

#include "file/ArchiveCodec.h"
#include "model/FieldValue.h"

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
    std::vector<FileField> f;
    if (type == 0 || type == 1 || type == 10 || type == 11) {
        f = {{field::filterZero, Kind::Int}, {field::filterOne, Kind::Int}};
    }
    if (type == 0 || type == 1) {
        for (FieldRef r : {field::out1PowerOn, field::out2PowerOn, field::out1Safe, field::out2Safe}) {
            f.push_back({r, Kind::Text});
        }
    }
    if (type == 20 || type == 21) {
        for (int n = 0; n < 16; ++n) f.push_back({field::powerOn(n), Kind::Text});
        for (int n = 0; n < 16; ++n) f.push_back({field::safe(n), Kind::Text});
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

// Longer than any option text by far; a longer text cannot be a valid value, so the reader
// refuses it before it converts (or allocates) anything.
constexpr std::uint64_t kMaxTextUnits = 4096;

std::string Quoted(const std::string& s) {
    return "«" + s + "»";
}

std::string DamageText(const ArchiveReader& in, const std::string& name, bool atFieldStart) {
    switch (in.error()) {
        case ArchiveError::End:
            return atFieldStart ? "поврежден: он кончается перед полем " + Quoted(name)
                                : "поврежден: он обрывается посреди поля " + Quoted(name);
        case ArchiveError::LengthPastEnd:
            return "поврежден: длина текста поля " + Quoted(name) + " (" + std::to_string(in.textLength()) +
                   " знаков) больше остатка файла";
        case ArchiveError::TooLong:
            return "содержит недопустимое значение поля " + Quoted(name) + ": текст длиной " +
                   std::to_string(in.textLength()) + " знаков";
        case ArchiveError::BadUtf16:
            return "поврежден: текст поля " + Quoted(name) + " не является правильным текстом UTF-16";
        case ArchiveError::BadCp1251:
            return "поврежден: текст поля " + Quoted(name) + " содержит байт вне кодировки Windows-1251";
        case ArchiveError::None:
            break;
    }
    return "поврежден";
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

}  // namespace

std::vector<std::uint8_t> SerializeRecord(const ModuleParamRecord& record) {
    ArchiveWriter w;
    for (const FileField& f : CommonFields()) WriteField(w, record, f);
    for (const FileField& f : TypeFields(record.moduleTypeCode())) WriteField(w, record, f);
    return w.take();
}

bool DeserializeRecord(const std::uint8_t* data, std::size_t size, ModuleParamRecord& record,
                       std::string& error) {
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
    for (FieldRef f : read) {
        std::string why;
        if (!ValidateFieldValue(f, copy.at(f), why)) {
            error = "содержит недопустимое значение поля " + Quoted(FieldName(f)) + ": " + why;
            return false;
        }
    }
    record = std::move(copy);
    return true;
}
