// What an installation holds, relative to its prefix: shared by the install and package tests.
export const appId = "app.trevalo.Trevalo";
export const projectType = { name: "application/x-trevalo-project", icon: "application-x-trevalo-project" };
export const iconSizes = [16, 22, 24, 32, 48, 64, 128, 256, 512];

export const installedFiles = [
  "bin/trevalo",
  // The clip reader, a web process extension, in a private folder (GNUInstallDirs' "lib" for the
  // default prefix the build is configured with).
  "lib/trevalo/web-extensions/libtrevalo-clip-reader.so",
  `share/applications/${appId}.desktop`,
  `share/mime/packages/${appId}.xml`,
  `share/metainfo/${appId}.metainfo.xml`,
  `share/icons/hicolor/scalable/apps/${appId}.svg`,
  `share/icons/hicolor/scalable/mimetypes/${projectType.icon}.svg`,
  ...iconSizes.flatMap((size) => [
    `share/icons/hicolor/${size}x${size}/apps/${appId}.png`,
    `share/icons/hicolor/${size}x${size}/mimetypes/${projectType.icon}.png`,
  ]),
];

// Width and height from a PNG's header chunk.
export function pngSize(png) {
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}
