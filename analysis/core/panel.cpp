#include "analysis/core/panel.h"

#include <QString>
#include <cmath>

namespace lumbrith::analysis {

const ParameterInfo* parameter_by_key(const std::string& key) {
    for (const ParameterInfo& p : PARAMETERS)
        if (*p.key && QString::fromStdString(key).compare(QLatin1String(p.key), Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

PanelValues::PanelValues() {
    for (const ParameterInfo& p : PARAMETERS) value[static_cast<std::size_t>(p.k)] = p.start_text;
    for (int k : {2, 3, 7, 8, 9, 10}) free[static_cast<std::size_t>(k)] = true;
}

std::string* PanelValues::field(const std::string& control) {
    const std::pair<const char*, std::string*> fields[] = {{"txtData", &data},   {"txtCovariates", &covariates},
                                                           {"txtHours", &hours}, {"txtEmpty", &empty},
                                                           {"txtDead", &dead},   {"txtLxte", &lxte},
                                                           {"txtTxte", &txte},   {"txtRepeat", &repeat},
                                                           {"txtSeed", &seed}};
    for (const auto& [name, text] : fields)
        if (control == name) return text;
    for (const ParameterInfo& p : PARAMETERS)
        if (*p.field && control == p.field) return &value[static_cast<std::size_t>(p.k)];
    return nullptr;
}

bool read_panel_number(const std::string& text, double& value, const QLocale& locale) {
    const QString t = QString::fromStdString(text).trimmed();
    for (QLocale l : {QLocale::c(), locale}) {
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double v = l.toDouble(t, &ok);
        if (ok && std::isfinite(v)) {
            value = v;
            return true;
        }
    }
    return false;
}

}  // namespace lumbrith::analysis
