#pragma once

// Generated ISO 10303-21 text shaped like a building model, for the
// benchmarks: points, directions, poly loops, faces and their bounds, walls
// with GlobalIds and names, property values with typed values and escaped
// strings ('' \S\ \X\ \X2\), relations and representations, with ids
// counting up, references to earlier instances and some to later ones. The instances follow the
// IFC4 schema (attribute counts, enumeration items), so a streamer bound to
// it reads every one. The text is the same for the same size (fixed seed).

#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

namespace korvane::bench {

// Writes instances one after another with ids counting up and references to
// earlier ones.
class model_writer {
  public:
    // A data section of at least `size` bytes: "DATA;", the instances,
    // "ENDSEC;" and "END-ISO-10303-21;".
    std::string make(std::size_t size) {
        out_.reserve(size + 4096);
        out_ += "DATA;\n";
        // Past the size until every forward reference has its instance.
        while (out_.size() < size || id_ < last_forward_) instance();
        out_ += "ENDSEC;\nEND-ISO-10303-21;\n";
        return std::move(out_);
    }

    // A whole file: its header naming `schema`, then make(size).
    std::string make_file(std::size_t size, const std::string& schema) {
        out_ =
            "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [Benchmark]'),'2;1');\n"
            "FILE_NAME('generated.ifc','2024-01-01T00:00:00',(''),(''),'korvane','bench','');\n"
            "FILE_SCHEMA(('" +
            schema + "'));\nENDSEC;\n";
        return make(size);
    }

    // The number of instances written by the last make.
    int instances() const { return id_; }

  private:
    int pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

    // One reference in 16 points forward, to an instance written later
    // (at most 64 ids ahead); the others point back.
    std::string ref() {
        if (pick(0, 15) == 0) {
            const int target = id_ + pick(1, 64);
            if (target > last_forward_) last_forward_ = target;
            return "#" + std::to_string(target);
        }
        return "#" + std::to_string(id_ > 1 ? pick(1, id_ - 1) : 1);
    }

    std::string coordinate() {
        switch (pick(0, 3)) {
            case 0:
                return "0.";
            case 1:
                return std::to_string(pick(-5000, 5000)) + ".";
            default: {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.10g",
                              std::uniform_real_distribution<double>(-1e4, 1e4)(random_));
                std::string text(buffer);
                if (text.find('.') == std::string::npos && text.find('e') == std::string::npos)
                    text += '.';
                return text;
            }
        }
    }

    std::string global_id() {
        static const char alphabet[] =
            "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
        std::string text = "'";
        for (int i = 0; i < 22; ++i) text += alphabet[pick(0, 63)];
        return text + "'";
    }

    void instance() {
        const int id = ++id_;
        out_ += "#" + std::to_string(id) + "=";
        switch (pick(0, 11)) {
            case 0:
            case 1:
            case 2:
                out_ += "IFCCARTESIANPOINT((" + coordinate() + "," + coordinate() + "," +
                        coordinate() + "));";
                break;
            case 3:
                out_ += "IFCDIRECTION((1.,0.,0.));";
                break;
            case 4:
                out_ += "IFCPOLYLOOP((" + ref() + "," + ref() + "," + ref() + "," + ref() + "));";
                break;
            case 5:
                out_ += "IFCWALLSTANDARDCASE(" + global_id() + "," + ref() +
                        ",'Basic Wall:Interior - 138mm Partition (1-hr):" +
                        std::to_string(pick(100000, 999999)) + "',$,'Basic Wall:Interior'," +
                        ref() + "," + ref() + ",'" + std::to_string(pick(100000, 999999)) +
                        "',.NOTDEFINED.);";
                break;
            case 6:
                out_ += pick(0, 1) == 0
                            ? "IFCPROPERTYSINGLEVALUE('LoadBearing',$,IFCBOOLEAN(.F.),$);"
                            : "IFCPROPERTYSINGLEVALUE('Mark',$,IFCLABEL('O''Brien \\S\\D "
                              "\\X\\E9'),$);";
                break;
            case 7:
                out_ += "IFCRELDEFINESBYPROPERTIES(" + global_id() + "," + ref() + ",$,$,(" +
                        ref() + "," + ref() + "," + ref() + ")," + ref() + ");";
                break;
            case 8:
                out_ += "IFCSHAPEREPRESENTATION(" + ref() + ",'Body','Brep',(" + ref() + "));";
                break;
            case 10:
                out_ += "IFCFACEOUTERBOUND(" + ref() + ",.T.);";
                break;
            case 11:
                out_ += "IFCFACE((" + ref() + "));";
                break;
            default:
                out_ += "IFCPROPERTYSET(" + global_id() + "," + ref() +
                        ",'Pset_WallCommon','B\\X2\\00FC\\X0\\ro 2.14',(" + ref() + "," + ref() +
                        "));";
                break;
        }
        out_ += '\n';
    }

    std::mt19937 random_{7};
    std::string out_;
    int id_ = 0;
    int last_forward_ = 0;
};

}  // namespace korvane::bench
