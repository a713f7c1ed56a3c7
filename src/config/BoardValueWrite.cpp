// Writing a user's value whole, or refusing it; reading a node's text.
#include "BoardValueWrite.h"

#include <VEXA_Nodra.h>

#include <QByteArray>

std::optional<int> writeWholeValue(const PanelServices& services, quint64 handle, const QString& path,
                                   const QString& value)
{
    const QByteArray bytes = value.toLocal8Bit();
    if (bytes.size() >= NODRA_VALUE_SIZE) {
        services.logMessage(QStringLiteral("Set %1 refused: the value has %2 bytes, the device takes at most %3")
                                .arg(path)
                                .arg(bytes.size())
                                .arg(NODRA_VALUE_SIZE - 1),
                            false);
        return std::nullopt;
    }
    return nodraSetValue(handle, path.toLocal8Bit().constData(), bytes.constData());
}

std::optional<QString> readNodeText(quint64 handle, const QString& path)
{
    char text[NODRA_VALUE_SIZE] = {};
    if (nodraGetValue(handle, path.toLocal8Bit().constData(), text) != NODRA_OK)
        return std::nullopt;
    text[NODRA_VALUE_SIZE - 1] = '\0';
    return QString::fromUtf8(text);
}
