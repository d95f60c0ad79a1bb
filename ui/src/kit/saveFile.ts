// Saving a file the page made on this PC: the save dialog proposes a name, the chosen path gets the
// file's extension when the user left it off, and the back end writes the bytes there.

import { invokeCommand } from './commandClient';

export function withExtension(path: string, extension: string): string {
  return path.toLowerCase().endsWith(extension) ? path : `${path}${extension}`;
}

// Standard base64 of the bytes, one character per byte first as the encoder wants it.
export function bytesToBase64(bytes: Uint8Array): string {
  let text = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    text += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(text);
}

export interface FileToSave {
  // The save dialog of the file's kind.
  dialog: 'save_pdf_file_dialog' | 'save_excel_file_dialog' | 'save_text_file_dialog';
  // The extension the written path ends with, such as ".pdf".
  extension: string;
  proposedName: string;
  bytes: Uint8Array;
  // How the bytes go to the back end: a list of numbers (write_file_bytes) or base64 (write_file_base64).
  form: 'bytes' | 'base64';
}

// Asks where to save and writes the file there. Answers the written path, or null when the dialog
// was cancelled.
export async function askPathAndWrite({ dialog, extension, proposedName, bytes, form }: FileToSave): Promise<string | null> {
  const chosen = await invokeCommand(dialog, { defaultPath: proposedName });
  if (!chosen) return null;
  const path = withExtension(chosen, extension);
  if (form === 'bytes') {
    await invokeCommand('write_file_bytes', { path, bytes: Array.from(bytes) });
  } else {
    await invokeCommand('write_file_base64', { path, base64Data: bytesToBase64(bytes) });
  }
  return path;
}
